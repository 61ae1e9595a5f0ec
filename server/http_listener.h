#pragma once
// The demo server's own HTTP/1.1 listening side: a few worker threads, each with its own
// event loop over the connections it accepted, each request handled on the thread that read
// it. A connection costs a socket, not a thread, while it waits: slow or silent clients hold
// no worker, so players keep being served while they linger.
//
// Deadlines (ListenerOptions):
//   - a request's head (request line and headers) must be complete within header_deadline_ms of
//     the connection's accept or of the previous answer on it; a fresh connection gets that whole
//     time for its first request (a client that connects and sends a moment later still gets its
//     answer); a connection idle that long is closed, one cut off mid-head is answered 408;
//   - the body must follow within body_deadline_ms of the head; the answer must leave within
//     write_deadline_ms.
// Limits: a head over max_header_bytes is answered 431, a body over max_body_bytes 413, a
// chunked request body 411 (nothing this server serves sends one), beyond max_connections a new
// connection is answered 503 and closed. Every answer to a malformed request closes the
// connection after it has been sent and the client's rest has been read away (so the answer
// is not lost to a reset).
//
//   HttpListener listener;
//   ListenerOptions options;                       // host, port (0: any free one), limits
//   auto started = listener.start(options, [](const HttpRequest& r) { return HttpAnswer{...}; });
//   listener.port();
//   listener.stop();                               // closes every connection, joins the workers

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace skins::server {

// Time for the listener's deadlines, in milliseconds on a monotonic scale. Tests pass a manual
// one and move it; the listener looks at it at least every tick_ms.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::int64_t now_ms() const = 0;
};

class ManualMonotonicClock final : public MonotonicClock {
public:
    std::int64_t now_ms() const override { return now_.load(); }
    void advance_ms(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_{1'000'000};
};

struct HttpRequest {
    std::string method;   // as sent: "GET", "POST", "HEAD", ...
    std::string path;     // percent-decoded, without the query
    std::string query;    // the raw text after '?', if any
    int minor_version = 1;  // HTTP/1.<minor>
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
    std::string body;
    std::string peer;     // the peer's numeric address ("127.0.0.1", "::1")

    // The first header of that (lower-case) name.
    const std::string* header(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the type and length
};

using HttpHandler = std::function<HttpAnswer(const HttpRequest&)>;

struct ListenerOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    int backlog = 1024;           // the kernel caps it at net.core.somaxconn
    int workers = 0;              // 0: one per core, from 4 to 32
    std::int64_t header_deadline_ms = 5000;
    std::int64_t body_deadline_ms = 10000;
    std::int64_t write_deadline_ms = 10000;
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 64 * 1024;
    std::size_t max_connections = 4096;
    int tick_ms = 100;            // how often deadlines are looked at
    const MonotonicClock* clock = nullptr;  // null: the system's steady clock
};

class HttpListener {
public:
    HttpListener();
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds, listens and starts the workers; returns once connections are accepted.
    platform::Status start(const ListenerOptions& options, HttpHandler handler);
    void stop();
    int port() const;
    // Connections open now (for tests and the log).
    std::size_t connections() const;
    // True once every worker that holds connections has looked at their deadlines at `clock`
    // time `t` or later: a test that moved a manual clock waits for this before it checks
    // what the deadlines did.
    bool swept_since(std::int64_t t) const;

private:
    struct Impl;
    class Worker;
    std::unique_ptr<Impl> impl_;
};

// The head of a request (everything before the blank line), parsed; an error says why it is
// malformed. Used by the listener; on its own for tests and fuzzing.
struct RequestHead {
    std::string method, target;
    int minor_version = 1;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
};
platform::Result<RequestHead> parse_request_head(std::string_view head);

// "%41+b" -> "A b" when plus_is_space; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// name=value pairs of a query or a URL-encoded form body, in order; a pair without '=' has
// an empty value; nothing when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> decode_form(std::string_view text);

// The parts of a multipart/form-data body (name and content of each), given the request's
// Content-Type; nothing when the type names no boundary or the body is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> decode_multipart(std::string_view content_type,
                                                                                std::string_view body);

}  // namespace skins::server
