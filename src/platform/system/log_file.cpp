/*
 * Chooses where the debug log is written and connects the log to it. attach_debug_log adds the
 * standard error sink first, asks log_file_path for a path, makes the folders, moves an oversized
 * file aside and then opens the file sink. A failure at the path, folder or open step ends up as
 * text in the result and as one warning in the log, not as a failed call.
 */
#include "platform/system/log_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform::system {

namespace {

// HOME, or the password database's home when HOME is unset.
std::string home_dir(const EnvLookup& env) {
    // A relative HOME is passed over like an unset one, and the password database is asked
    // instead.
    if (const char* h = env("HOME"); h && h[0] == '/') return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // The call can return 0 with found null when the user has no entry. pw_dir points into buf, so
    // it is copied into the returned string before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return {};
}

// Makes every missing folder of `dir` with mode 0700.
Status make_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path so_far;
    for (const auto& part : dir) {
        so_far /= part;
        // For "/a/b" this tries "/", "/a" and "/a/b". Folders that already exist keep their mode.
        if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST)
            return make_error("cannot make " + so_far.string() + ": " + std::strerror(errno));
    }
    // EEXIST is also reported when a plain file has the name, so the final path is checked to be a
    // folder.
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return make_error(dir.string() + " is not a folder");
    return ok_status();
}

}  // namespace

// The pointer belongs to the process environment and a later change to it can invalidate it;
// callers here copy the text at once.
EnvLookup process_env() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

Result<std::string> log_file_path(std::string_view app, const std::string& setting, const EnvLookup& env) {
    // The setting and the environment path are used as given, without the name check below.
    if (!setting.empty()) return setting;
    if (const char* p = env("SKINS_LOG_PATH"); p && p[0] != '\0') return std::string(p);
    // The name becomes one folder level, so a slash or a dot name would lead elsewhere. With
    // "demo" and home "/home/u" the result is "/home/u/.local/state/demo/log.txt".
    std::string name(app);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return make_error("bad application name for the log folder");
    // A relative XDG_STATE_HOME is invalid and ignored.
    if (const char* s = env("XDG_STATE_HOME"); s && s[0] == '/') return std::string(s) + "/" + name + "/log.txt";
    std::string home = home_dir(env);
    if (home.empty()) return make_error("no home folder for the log file");
    return home + "/.local/state/" + name + "/log.txt";
}

DebugLogSetup attach_debug_log(Log& log, std::string_view app, const std::string& setting, const EnvLookup& env,
                               std::size_t max_bytes, bool to_stderr) {
    DebugLogSetup out;
    if (to_stderr) log.add_sink(std::make_shared<StderrSink>());

    auto path = log_file_path(app, setting, env);
    if (!path) {
        out.file_error = path.error();
    } else {
        std::filesystem::path file(*path);
        // A bare file name has an empty parent, which could not be made or checked as a folder.
        Status dirs = file.has_parent_path() ? make_private_dirs(file.parent_path()) : ok_status();
        if (!dirs) {
            out.file_error = dirs.error();
        } else {
            std::error_code ec;
            auto size = std::filesystem::file_size(file, ec);
            // A missing file sets ec and skips this. The move comes before the sink opens the
            // path, since an open file would follow its new name.
            if (!ec && size > max_bytes) std::filesystem::rename(file, file.string() + ".1", ec);
            auto sink = std::make_shared<FileSink>(*path);
            if (sink->ok()) {
                log.add_sink(sink);
                out.file = *path;
            } else {
                out.file_error = "cannot open " + *path + ": " + std::strerror(errno);
            }
        }
    }
    if (!out.file_error.empty()) log.warn("log file: {}; lines go to standard error only", out.file_error);
    return out;
}

}  // namespace platform::system
