#pragma once
// The debug log's destinations: standard error and a file in the XDG state folder.
//
// The file is, in this order of precedence: the path given by a setting (the command
// line), the environment variable SKINS_LOG_PATH, $XDG_STATE_HOME/<app>/log.txt, and
// ~/.local/state/<app>/log.txt. Folders it needs are made readable by the owner only, and
// the file too. A file over `max_bytes` at start is moved to "<file>.1" (one old
// generation), so the log never grows without bound.
//
// Redaction happens in Log before any sink sees a line: the game registers the access
// code with Log::add_secret and it never reaches the file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/result.h"

namespace platform::system {

// Looks up an environment variable; nullptr when unset. Tests pass their own.
using EnvLookup = std::function<const char*(const char*)>;
EnvLookup process_env();

Result<std::string> log_file_path(std::string_view app, const std::string& setting = {},
                                  const EnvLookup& env = process_env());

struct DebugLogSetup {
    std::string file;       // the file in use; empty when none could be opened
    std::string file_error; // why not
};

// Adds a StderrSink and, when the file can be opened, a FileSink. A missing file is not
// fatal: the lines still go to standard error, and one line there says why.
DebugLogSetup attach_debug_log(Log& log, std::string_view app, const std::string& setting = {},
                               const EnvLookup& env = process_env(), std::size_t max_bytes = 8u * 1024 * 1024,
                               bool to_stderr = true);

}  // namespace platform::system
