#pragma once
// Opens a web page in the system's browser (the store page of the rate button).
//
// Only http and https URLs are opened. The launcher (xdg-open) is started directly with the
// URL as its one argument, never through a shell, so no character of the URL is special.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/result.h"

namespace platform::system {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual Status open(std::string_view url) = 0;
};

// An error unless `url` is an http(s) URL without blanks or control characters.
Status check_openable_url(std::string_view url);

class LauncherUrlOpener final : public UrlOpener {
public:
    // `launcher` is looked up in PATH when it has no "/".
    explicit LauncherUrlOpener(std::string launcher = "xdg-open", Log& log = null_log());
    ~LauncherUrlOpener() override;

    Status open(std::string_view url) override;

    // Waits for started launchers to end (tests); true when none is left.
    bool wait_for_launchers(std::chrono::milliseconds max_wait);

private:
    void reap();
    std::string launcher_;
    Log* log_;
    std::vector<pid_t> children_;
};

// Writes down the URLs instead of opening them (tests, headless runs).
class RecordingUrlOpener final : public UrlOpener {
public:
    Status open(std::string_view url) override {
        Status s = check_openable_url(url);
        if (s) opened.emplace_back(url);
        return s;
    }
    std::vector<std::string> opened;
};

}  // namespace platform::system
