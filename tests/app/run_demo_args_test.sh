#!/usr/bin/env bash
# ./dev run ARGS goes through app/run-demo.sh: the demo with the arguments unless --api-host
# names another server. The game is replaced by a script that prints its arguments.
set -euo pipefail
src=$(cd "$1" && pwd)
fail=0
fake=$(mktemp)
trap 'rm -f "$fake"' EXIT
printf '#!/bin/sh\nprintf "%%s\\n" "$*"\n' >"$fake"
chmod +x "$fake"
expect() {  # expected command line, then the arguments
  local want=$1
  shift
  local got
  got=$(DISPLAY=:99 SKINS_EXE=$fake "$src/app/run-demo.sh" "$@")
  if [ "$got" != "$want" ]; then
    echo "run-demo.sh $*: ran \"$got\", expected \"$want\"" >&2
    fail=1
  fi
}
expect "--demo"
expect "--demo --lang ru" --lang ru
expect "--demo --data-dir /tmp/p2" --data-dir /tmp/p2
expect "--demo --demo --lang ru" --demo --lang ru
expect "--demo --headless --screenshot out/menu.png --after 3" --headless --screenshot out/menu.png --after 3
expect "--api-host https://game.example/skins/api/" --api-host https://game.example/skins/api/
expect "--api-host=URL --simulated-ads" --api-host=URL --simulated-ads
expect "--help" --help
# The README's examples of ./dev run are ones that script understands, and --help says so.
grep -q './dev run --lang ru' "$src/README.md" || { echo "README: no ./dev run --lang ru" >&2; fail=1; }
exit $fail
