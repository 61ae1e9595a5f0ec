#!/usr/bin/env bash
# The demo: the game against its embedded demo server and simulated ad network.
#   With a display (DISPLAY or WAYLAND_DISPLAY): the game in a window.
#   Without one: a short headless tour (the start, then a few sections of the side menu)
#   driven through the automation protocol (docs/automation.md); the screenshots land in
#   out/tour/ (or $SKINS_TOUR_DIR), which it names at the end.
# Extra arguments go to the game (e.g. --data-dir DIR, --lang ru): the demo with them, unless
# --api-host names another server (then the game runs with the arguments as given, and so it
# does for --help and --version). With --automation, --screenshot or --headless the demo runs
# as asked (no tour).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${SKINS_EXE:-build/app/skins/skins}
if [ ! -x "$exe" ]; then
  echo "run-demo: $exe is not built; run ./dev run" >&2
  exit 1
fi

for a in "$@"; do
  case "$a" in --api-host | --api-host=* | --help | -h | --version) exec "$exe" "$@" ;; esac
done
for a in "$@"; do
  case "$a" in --automation | --screenshot | --screenshot=* | --headless) exec "$exe" --demo "$@" ;; esac
done

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" --demo "$@"
fi

out=${SKINS_TOUR_DIR:-out/tour}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png

# name, index of the side menu button (-1: none, the screen as it starts)
stops=("01-start -1" "02-cases 3" "03-inventory 2" "04-squad 1" "05-roulette 4" "06-withdrawals 5" "07-home 0")

commands() {
  echo '# the start: the user is created or fetched, the settings arrive, the screen uncovers'
  for stop in "${stops[@]}"; do
    set -- $stop
    if [ "$2" -ge 0 ]; then
      printf '{"cmd":"tap","tag":"side_menu_grid","child":%s}\n' "$2"
    fi
    echo '{"cmd":"idle","max_seconds":20}'
    printf '{"cmd":"screenshot","file":"%s/%s.png"}\n' "$out" "$1"
  done
  echo '{"cmd":"quit"}'
}

echo "No display: a headless tour of the demo instead of a window."
answers=$(commands | "$exe" --demo --headless --automation "$@") || {
  echo "run-demo: the game stopped with an error (see above)" >&2
  exit 1
}
if grep -q '"ok":false' <<<"$answers"; then
  echo "run-demo: some steps of the tour failed:" >&2
  grep '"ok":false' <<<"$answers" >&2
fi
if grep -q '"idle":false' <<<"$answers"; then
  echo "run-demo: the game was still busy at a screenshot (it may show a loading screen)" >&2
fi
# (find, not ls: with pipefail a glob that matches nothing would end the script here, unsaid)
shots=$(find "$out" -maxdepth 1 -name '*.png' | wc -l)
echo "Headless tour: $shots screenshots in $out/"
[ "$shots" -gt 0 ] || exit 1
ls "$out"/*.png | sed 's/^/  /'
