#pragma once
// The server's log, shared by its worker threads. Lines name the endpoint, the action and the
// outcome; request fields are never written, so an access code cannot reach the log.

#include <memory>
#include <mutex>
#include <string>

#include "platform/core/log.h"

namespace skins::server {

class ServerLog {
public:
    explicit ServerLog(platform::LogLevel level) {
        log_.set_level(level);
        log_.add_sink(std::make_shared<platform::StderrSink>());
    }
    bool enabled(platform::LogLevel level) const { return level >= log_.level(); }
    template <class... Args>
    void write(platform::LogLevel level, std::string_view pattern, const Args&... args) {
        if (!enabled(level)) return;
        std::string text = platform::format_text(pattern, args...);
        std::lock_guard<std::mutex> lock(mutex_);
        log_.write(level, text);
    }
    template <class... Args> void debug(std::string_view p, const Args&... a) { write(platform::LogLevel::Debug, p, a...); }
    template <class... Args> void info(std::string_view p, const Args&... a) { write(platform::LogLevel::Info, p, a...); }
    template <class... Args> void warn(std::string_view p, const Args&... a) { write(platform::LogLevel::Warn, p, a...); }
    template <class... Args> void error(std::string_view p, const Args&... a) { write(platform::LogLevel::Error, p, a...); }

private:
    std::mutex mutex_;
    platform::Log log_;
};

}  // namespace skins::server
