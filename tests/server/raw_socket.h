#pragma once
// A plain TCP client for the listener's tests: sends bytes exactly as given and reads answers
// as they come, so slow, early, late and malformed requests can be written by hand.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace skins::server::testing {

class RawSocket {
public:
    // Connects from any local address to `address`:`port`; every read gives up after
    // `wait_s` seconds of silence (a bound on a broken test, never a pause).
    explicit RawSocket(int port, const char* address = "127.0.0.1", int wait_s = 10) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{wait_s, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    // Binds the local end to `from` first (another loopback address, "127.0.0.2").
    RawSocket(int port, const char* address, const char* from) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &to.sin_addr);
        connected_ = bound_ && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    RawSocket(RawSocket&& other) noexcept
        : fd_(other.fd_), connected_(other.connected_), bound_(other.bound_), eof_(other.eof_), buffer_(std::move(other.buffer_)) {
        other.fd_ = -1;
    }

    bool connected() const { return connected_; }
    bool bound() const { return bound_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void close_sending() { ::shutdown(fd_, SHUT_WR); }

    // One whole answer (head and Content-Length body), or "" when the connection ends first.
    std::string answer() {
        while (true) {
            std::size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                std::size_t at = buffer_.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::stoul(buffer_.substr(at + 16));
                if (buffer_.size() >= end + 4 + length) {
                    std::string whole = buffer_.substr(0, end + 4 + length);
                    buffer_.erase(0, whole.size());
                    return whole;
                }
            }
            if (!fill()) return "";
        }
    }
    // True when the server has closed the connection (after any answer left in it).
    bool closed_by_server() {
        while (fill()) {
        }
        return eof_;
    }
    std::string leftover() const { return buffer_; }

private:
    bool fill() {
        char chunk[4096];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            eof_ = got == 0 || errno == ECONNRESET;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool bound_ = false;
    bool eof_ = false;
    std::string buffer_;
};

// The status of an answer's first line ("HTTP/1.1 408 ..." -> 408), or 0.
inline int status_of(const std::string& answer) {
    return answer.size() > 12 && answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}
inline std::string body_of(const std::string& answer) {
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

}  // namespace skins::server::testing
