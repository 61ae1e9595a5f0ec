/*
 * Builds finished log lines and hands them to the sinks. Log::write drops messages below the
 * level, stamps the rest in UTC, masks registered secrets, flattens newlines and passes the same
 * line to each sink in the order they were added.
 */
#include "platform/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

std::string_view log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warn: return "WARN";
        case LogLevel::Error: return "ERROR";
    }
    return "?";
}

void StderrSink::write(LogLevel, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

FileSink::FileSink(const std::string& path) {
    // The mode applies only when the file is created; an existing one keeps its own. A failed open
    // leaves fd_ negative, which turns write into a no-op.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
}

void FileSink::write(LogLevel, std::string_view line) {
    if (fd_ < 0) return;
    // Text and newline go out in a single call, so appends from another process do not land
    // between them.
    std::string text(line);
    text += '\n';
    // A short write of a log line is not worth failing over.
    [[maybe_unused]] auto n = ::write(fd_, text.data(), text.size());
}

void MemorySink::write(LogLevel, std::string_view line) { lines.emplace_back(line); }

bool MemorySink::contains(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void Log::add_secret(std::string secret) {
    // An empty secret would match at every position and keep redact looping forever.
    if (secret.empty()) return;
    if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end())
        secrets_.push_back(std::move(secret));
}

std::string Log::redact(std::string_view text) const {
    std::string out(text);
    for (const auto& s : secrets_) {
        std::size_t at = 0;
        while ((at = out.find(s, at)) != std::string::npos) {
            out.replace(at, s.size(), "***");
            // Continues after the mask; otherwise a secret such as "*" would be found again inside
            // it without end.
            at += 3;
        }
    }
    return out;
}

void Log::write(LogLevel level, std::string_view text) {
    if (level < level_ || sinks_.empty()) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    // Redaction runs before newlines are replaced, so a secret that contains a newline still
    // matches.
    std::string line = std::string(stamp) + " " + std::string(log_level_name(level)) + " " + redact(text);
    // One event, one line: a newline inside a message would forge a second entry.
    std::replace(line.begin(), line.end(), '\n', ' ');
    for (auto& sink : sinks_) sink->write(level, line);
}

Log& null_log() {
    // Built on first use and shared by every caller that passes no log.
    static Log log;  // no sinks: writes are dropped
    return log;
}

}  // namespace platform
