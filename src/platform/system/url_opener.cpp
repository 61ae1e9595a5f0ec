/*
 * Hands web addresses to an external launcher process and keeps track of the processes it started.
 * open() checks the address, spawns the launcher and stores its pid in children_; reap() later
 * collects those that have ended and logs failures. Nothing collects them in the background:
 * reap() runs on each open(), in wait_for_launchers() and in the destructor.
 */
#include "platform/system/url_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

// The spawn calls take the environment explicitly; passing this one gives the launcher the same
// variables as the game.
extern char** environ;

namespace platform::system {

namespace {

// Only `s` is lowered, and only its ASCII letters, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Status check_openable_url(std::string_view url) {
    std::string_view rest;
    if (starts_with_nocase(url, "https://"))
        rest = url.substr(8);
    else if (starts_with_nocase(url, "http://"))
        rest = url.substr(7);
    else
        return make_error("only http and https addresses are opened");
    if (rest.empty() || rest.front() == '/') return make_error("address without a host");
    if (url.size() > 4096) return make_error("address too long");
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return make_error("address with a blank or control character");
    return ok_status();
}

LauncherUrlOpener::LauncherUrlOpener(std::string launcher, Log& log) : launcher_(std::move(launcher)), log_(&log) {}

// Does not wait: launchers still running at this point are left to run on.
LauncherUrlOpener::~LauncherUrlOpener() { reap(); }

void LauncherUrlOpener::reap() {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [this](pid_t pid) {
                                       int status = 0;
                                       // WNOHANG returns 0 for a running child, which stays in the
                                       // list. Waiting for each pid by itself leaves the exit
                                       // statuses of the process's other children alone.
                                       pid_t r = ::waitpid(pid, &status, WNOHANG);
                                       if (r == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                                           log_->warn("open url: {} did not open the page", launcher_);
                                       // ECHILD means the pid is no longer ours to wait for, so it
                                       // is dropped; its outcome is unknown and no warning is
                                       // given.
                                       return r == pid || (r < 0 && errno == ECHILD);
                                   }),
                    children_.end());
}

// Success means only that the launcher was started. Whether it opened the page shows up in a later
// reap(), as a warning.
Status LauncherUrlOpener::open(std::string_view url) {
    reap();
    Status ok = check_openable_url(url);
    if (!ok) return ok;
    // The view need not end in a NUL, and argv wants writable C strings, so the address is copied.
    std::string target(url);
    std::vector<char*> argv = {launcher_.data(), target.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launcher gets no standard input; its chatter does not mix into the game's output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Only posix_spawnp searches PATH; posix_spawn would take a bare name as a file in the current
    // folder.
    int rc = launcher_.find('/') == std::string::npos
                 ? ::posix_spawnp(&pid, launcher_.c_str(), &actions, nullptr, argv.data(), environ)
                 : ::posix_spawn(&pid, launcher_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number itself instead of setting errno, so rc is what
    // gets translated.
    if (rc != 0) {
        std::string e = "cannot start " + launcher_ + ": " + std::strerror(rc);
        log_->warn("open url: {}", e);
        return make_error(e);
    }
    children_.push_back(pid);
    return ok_status();
}

bool LauncherUrlOpener::wait_for_launchers(std::chrono::milliseconds max_wait) {
    auto until = std::chrono::steady_clock::now() + max_wait;
    // Polls, because waitpid has no timeout. The children are checked before the clock, so a zero
    // max_wait still gives one full check.
    while (true) {
        reap();
        if (children_.empty()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace platform::system
