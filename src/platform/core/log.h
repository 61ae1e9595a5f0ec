#pragma once
// The debug log: one line per event, "<time> <LEVEL> <text>". Lines go to every sink.
// Registered secrets (the player's access code) are replaced by "***" before any sink
// sees a line, so a credential that slips into a message still never lands anywhere.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

std::string_view log_level_name(LogLevel level);

// "{}" placeholders filled in order from the arguments (streamed with <<).
template <class... Args>
std::string format_text(std::string_view pattern, const Args&... args) {
    std::ostringstream out;
    std::size_t pos = 0;
    [[maybe_unused]] auto one = [&](const auto& arg) {
        std::size_t at = pattern.find("{}", pos);
        if (at == std::string_view::npos) return;
        out << pattern.substr(pos, at - pos) << arg;
        pos = at + 2;
    };
    (one(args), ...);
    out << pattern.substr(pos);
    return out.str();
}

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view line) = 0;
};

class StderrSink final : public LogSink {
public:
    void write(LogLevel level, std::string_view line) override;
};

// Appends to a file, created readable by its owner only.
class FileSink final : public LogSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    bool ok() const { return fd_ >= 0; }
    void write(LogLevel level, std::string_view line) override;

private:
    int fd_ = -1;
};

// Keeps lines for tests.
class MemorySink final : public LogSink {
public:
    void write(LogLevel level, std::string_view line) override;
    std::vector<std::string> lines;
    bool contains(std::string_view text) const;
};

class Log {
public:
    Log() = default;
    void add_sink(std::shared_ptr<LogSink> sink) { sinks_.push_back(std::move(sink)); }
    void set_level(LogLevel level) { level_ = level; }
    LogLevel level() const { return level_; }

    // Any later line containing this text shows "***" in its place. Empty text is ignored.
    void add_secret(std::string secret);

    void write(LogLevel level, std::string_view text);

    template <class... Args> void debug(std::string_view p, const Args&... a) { write(LogLevel::Debug, format_text(p, a...)); }
    template <class... Args> void info(std::string_view p, const Args&... a) { write(LogLevel::Info, format_text(p, a...)); }
    template <class... Args> void warn(std::string_view p, const Args&... a) { write(LogLevel::Warn, format_text(p, a...)); }
    template <class... Args> void error(std::string_view p, const Args&... a) { write(LogLevel::Error, format_text(p, a...)); }

    std::string redact(std::string_view text) const;

private:
    std::vector<std::shared_ptr<LogSink>> sinks_;
    std::vector<std::string> secrets_;
    LogLevel level_ = LogLevel::Info;
};

// A log that drops everything: the default where a caller passes none.
Log& null_log();

}  // namespace platform
