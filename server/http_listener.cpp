// The listening side: sockets, the workers' event loops, request heads and bodies, deadlines.

#include "server/http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>
#include <unordered_map>

namespace skins::server {
namespace {

using platform::make_error;

// The clock used when the options bring none. It is monotonic, so a change of the system time does
// not move any deadline; its values only make sense compared with each other.
class SteadyClock final : public MonotonicClock {
public:
    std::int64_t now_ms() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

// Changes ASCII letters only and ignores the locale, so header names compare the same everywhere.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the first argument is lowered: lower_word must already be in lower case, or the texts can
// never match.
bool same_lower(std::string_view text, std::string_view lower_word) {
    return text.size() == lower_word.size() &&
           std::equal(text.begin(), text.end(), lower_word.begin(), [](char a, char b) { return lower(a) == b; });
}

// Does a comma-separated header value name `token` (lower case)?
bool names_token(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        // The whole item must match, not a part of it: "Keep-Alive, close" names "close", while
        // "closed" does not.
        if (same_lower(item, token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// strchr also finds the terminating zero of its string, so '\0' passes here. parse_request_head
// therefore refuses that character in a line before it tests a method or a header name.
bool token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A status without a case still gives a valid status line, with the word "Status"; a new status
// code needs a line here to get its own phrase.
const char* reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Builds the whole answer as one string. Content-Length always counts the full body, even when
// head_only leaves the body out, as an answer to HEAD should.
std::string answer_text(const HttpAnswer& a, bool head_only, bool close) {
    std::string out;
    out.reserve(160 + a.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(a.status);
    out += ' ';
    out += reason(a.status);
    out += "\r\nContent-Type: ";
    out += a.content_type;
    out += "\r\nContent-Length: ";
    out += std::to_string(a.body.size());
    out += "\r\n";
    for (const auto& [name, value] : a.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!head_only) out += a.body;
    return out;
}

HttpAnswer plain_answer(int status, std::string text) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(text);
    return a;
}

// The end of the head (just past its blank line) in `in`, or npos while it is incomplete.
std::size_t head_end(std::string_view in) {
    std::size_t crlf = in.find("\r\n\r\n");
    std::size_t lf = in.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
    // The earlier of the two endings wins, and its own length is added. In "GET /
    // HTTP/1.1\r\n\r\n" the ending starts at 14, so the head is 18 bytes long.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
    return lf + 2;
}

// Any address family other than IPv4 and IPv6 is shown as "?".
std::string peer_text(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(addr);
        // An IPv4 peer of a dual-stack socket is named as IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) inet_ntop(AF_INET, &six.sin6_addr.s6_addr[12], text, sizeof text);
        else inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

// Names are compared exactly. parse_request_head stores them in lower case, so the caller must ask
// in lower case; of repeated headers the first is returned.
const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return &v;
    return nullptr;
}

// Takes the head line by line, accepting either "\r\n" or a bare "\n" as the line end. The first
// line that is not blank must be the request line, and a blank line after it ends the head. The
// first violation returns an error, which process() answers with 400.
platform::Result<RequestHead> parse_request_head(std::string_view head) {
    RequestHead out;
    bool first = true;
    while (!head.empty()) {
        std::size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            if (first) continue;  // blank lines before the request line are skipped
            break;
        }
        for (char c : line)
            if (c == '\0' || c == '\r') return make_error("a control character in the head");
        if (first) {
            first = false;
            // There must be exactly two spaces. In "GET /a HTTP/1.1" they are at 3 and 6, so the
            // target is the two characters from 4 and the version starts at 7.
            std::size_t sp1 = line.find(' ');
            std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
                return make_error("the request line is not METHOD TARGET VERSION");
            std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                             version = line.substr(sp2 + 1);
            if (method.empty() || !std::all_of(method.begin(), method.end(), token_char)) return make_error("bad method");
            if (target.empty() || target.front() != '/') return make_error("the target is not a path");
            for (char c : target)
                if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return make_error("bad target");
            if (version == "HTTP/1.1") out.minor_version = 1;
            else if (version == "HTTP/1.0") out.minor_version = 0;
            else return make_error("not HTTP/1.0 or HTTP/1.1");
            out.method = std::string(method);
            out.target = std::string(target);
            continue;
        }
        // A line that starts with a blank would continue the header before it; it is refused, so
        // that one line is always one header.
        if (line.front() == ' ' || line.front() == '\t') return make_error("a folded header line");
        std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return make_error("a header line without a name");
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        // A space is no token character, so a blank between the name and the colon is refused as
        // well.
        if (!std::all_of(name.begin(), name.end(), token_char)) return make_error("bad header name");
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        std::string lowered(name);
        for (char& c : lowered) c = lower(c);
        if (out.headers.size() >= 100) return make_error("too many headers");
        out.headers.emplace_back(std::move(lowered), std::string(value));
    }
    if (first) return make_error("no request line");
    return out;
}

// Decodes %XX escapes, and '+' as a space if asked. An escape that is cut short or not hexadecimal
// fails the whole text: "%41" gives "A", while "%4" gives nothing. The result may contain any
// byte, zero included.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" stays part of its name or
// value. Empty items are skipped and a missing '=' gives an empty value: "a=1&&b" yields a=1 and b
// with no text. Order and repeated names are kept.
std::optional<std::vector<std::pair<std::string, std::string>>> decode_form(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        std::size_t amp = text.find('&');
        std::string_view item = text.substr(0, amp);
        text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
        if (item.empty()) continue;
        std::size_t eq = item.find('=');
        auto name = percent_decode(item.substr(0, eq), true);
        auto value = percent_decode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), true);
        if (!name || !value) return std::nullopt;
        pairs.emplace_back(std::move(*name), std::move(*value));
    }
    return pairs;
}

// Finds the boundary in the content type, then walks the body from delimiter to delimiter, keeping
// each part's name and raw bytes. A file name or a part's own content type is not passed on. A
// body that ends without its closing delimiter is refused as a whole.
std::optional<std::vector<std::pair<std::string, std::string>>> decode_multipart(std::string_view content_type,
                                                                                std::string_view body) {
    std::size_t at = std::string_view::npos;
    // The word is matched in any letter case, but the boundary after it is kept as written, since
    // it must equal the bytes in the body.
    for (std::size_t i = 0; i + 9 <= content_type.size(); ++i)
        if (same_lower(content_type.substr(i, 9), "boundary=")) {
            at = i + 9;
            break;
        }
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view boundary = content_type.substr(at);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    // 70 characters is the longest boundary that the multipart standard allows.
    if (boundary.empty() || boundary.size() > 70) return std::nullopt;
    const std::string delimiter = "--" + std::string(boundary);

    std::vector<std::pair<std::string, std::string>> parts;
    // Text before the first delimiter is skipped.
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += delimiter.size();
    while (true) {
        // From here pos is always just past a delimiter: "--" ends the body, a line break starts a
        // part, and anything else is an error.
        if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        std::size_t headers_end = body.find("\r\n\r\n", pos);
        if (headers_end == std::string_view::npos) return std::nullopt;
        std::string_view headers = body.substr(pos, headers_end - pos);
        std::size_t content = headers_end + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // content; the last line of the loop steps over its two bytes too.
        std::size_t next = body.find("\r\n" + delimiter, content);
        if (next == std::string_view::npos) return std::nullopt;
        // The part's name from its Content-Disposition: form-data; name="..."
        std::optional<std::string> name;
        while (!headers.empty()) {
            std::size_t eol = headers.find("\r\n");
            std::string_view line = headers.substr(0, eol);
            headers.remove_prefix(eol == std::string_view::npos ? headers.size() : eol + 2);
            if (line.size() < 20 || !same_lower(line.substr(0, 20), "content-disposition:")) continue;
            // The six characters of name=" must follow a space or a semicolon. In filename=" they
            // follow an 'e', so the search goes on.
            std::size_t key = line.find("name=\"");
            while (key != std::string_view::npos && key > 0 && line[key - 1] != ' ' && line[key - 1] != ';')
                key = line.find("name=\"", key + 1);  // not "filename="
            if (key == std::string_view::npos) return std::nullopt;
            std::size_t close = line.find('"', key + 6);
            if (close == std::string_view::npos) return std::nullopt;
            name = std::string(line.substr(key + 6, close - key - 6));
        }
        if (!name) return std::nullopt;
        parts.emplace_back(std::move(*name), std::string(body.substr(content, next - content)));
        pos = next + 2 + delimiter.size();
    }
}

// One accepted connection and where its current request stands.
struct ListenerConnection {
    // Reading collects and answers requests, Writing waits until an answer has left, and Draining
    // throws away input after the last answer until the client closes or the deadline passes.
    enum class State { Reading, Writing, Draining };
    int fd = -1;
    std::string peer;
    // Received bytes not yet used. It always starts at the head of the current request, and may
    // hold the beginning of later ones.
    std::string in;
    std::string out;
    // How much of `out` has been sent already, so a partial send goes on from the right byte.
    std::size_t out_sent = 0;
    State state = State::Reading;
    // In the listener clock's milliseconds. Each state sets its own, and sweep() acts on it once
    // it has passed.
    std::int64_t deadline = 0;
    bool received = false;      // bytes of a request arrived since the last answer
    bool peer_closed = false;   // the client has sent everything it will send
    bool close_after = false;   // close once `out` has left
    bool head_done = false;     // the current request's head is in; its body is awaited
    // The events last asked of epoll, which lets watch() skip calls that would change nothing.
    std::uint32_t interest = 0;
};

struct HttpListener::Impl {
    ListenerOptions options;
    // Called from all worker threads, possibly at the same time, so whatever it shares needs its
    // own locking. A slow call holds up every other connection of its worker.
    HttpHandler handler;
    SteadyClock steady;
    const MonotonicClock* clock = &steady;
    // Also tells whether the listener runs: start() refuses unless it is negative, and stop() does
    // nothing if it is.
    int listen_fd = -1;
    int wake_fd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    // Counts the connections of all workers together, for the limit in accept_one().
    std::atomic<std::size_t> open{0};
    std::vector<std::thread> workers;
    // Per worker: the clock time of its last look at the deadlines; the largest value while it
    // holds no connection.
    std::unique_ptr<std::atomic<std::int64_t>[]> swept_at;
    char listen_tag = 0, wake_tag = 0;  // their addresses mark the two special events

    void run_worker(int index);
};

// A worker's loop and its connections. Each connection is served by the worker that accepted
// it, start to end: the handler runs on that thread, between its reads and writes.
class HttpListener::Worker {
public:
    // The loop waits for events, serves each connection that has one and then looks at the
    // deadlines. A connection goes through read_in(), process() and finish_write(), and nothing
    // else touches it, so its fields need no lock. Only the counters and flags in m_ and swept_at_
    // are seen by other threads.
    Worker(HttpListener::Impl& m, std::atomic<std::int64_t>& swept_at) : m_(m), swept_at_(swept_at) {}
    // Closes the sockets directly: the close() member would erase from the map while this loop
    // walks it.
    ~Worker() {
        for (auto& [fd, c] : connections_) ::close(fd);
        m_.open -= connections_.size();
        if (epoll_ >= 0) ::close(epoll_);
    }

    void run() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) return;
        epoll_event listen_ev{};
        // EPOLLEXCLUSIVE keeps a new connection from waking every worker that waits on the shared
        // socket.
        listen_ev.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen_ev.data.ptr = &m_.listen_tag;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, m_.listen_fd, &listen_ev);
        epoll_event wake_ev{};
        wake_ev.events = EPOLLIN;  // never read: once written, every worker sees it
        wake_ev.data.ptr = &m_.wake_tag;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, m_.wake_fd, &wake_ev);

        epoll_event events[64];
        std::int64_t last_sweep = m_.clock->now_ms();
        while (!m_.stopping) {
            // With no connections there is no deadline to look at, and the largest value keeps
            // this worker from holding back swept_since() while it sleeps.
            if (connections_.empty()) swept_at_ = std::numeric_limits<std::int64_t>::max();
            // Without connections the wait has no limit; a new connection or the wake event ends
            // it. Otherwise it returns at least every tick, so that deadlines are seen on a quiet
            // line.
            int n = epoll_wait(epoll_, events, 64, connections_.empty() ? -1 : m_.options.tick_ms);
            if (n < 0 && errno != EINTR) break;
            // A descriptor appears at most once in a batch, and serving a connection closes no
            // other one, so the pointers in later entries stay valid. After an interrupted wait n
            // is -1 and nothing is served.
            for (int i = 0; i < n; ++i) {
                void* tag = events[i].data.ptr;
                // Leaving the loop destroys the worker, which closes its connections even if they
                // are in the middle of an answer.
                if (tag == &m_.wake_tag) return;
                if (tag == &m_.listen_tag) accept_one();
                else serve(*static_cast<ListenerConnection*>(tag), events[i].events);
            }
            std::int64_t now = m_.clock->now_ms();
            // A wait that timed out sweeps in any case: a clock supplied through the options may
            // not have moved by a tick.
            if (now - last_sweep >= m_.options.tick_ms || n == 0) {
                last_sweep = now;
                sweep(now);
                // Published only after the sweep, so a reader who sees this time knows that the
                // deadlines up to it were acted on.
                swept_at_ = now;
            }
        }
    }

private:
    std::int64_t now() const { return m_.clock->now_ms(); }

    // One connection per wake: a burst of connections is spread over the workers (each wake
    // of the shared listening socket goes to one idle worker) instead of all landing on the
    // first one woken.
    void accept_one() {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int fd = accept4(m_.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN: another worker took it
        if (m_.open >= m_.options.max_connections) {
            static const char busy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                "Connection: close\r\n\r\nbusy\n";
            // One attempt without waiting: the refused client gets the answer if the socket takes
            // it at once.
            [[maybe_unused]] auto sent = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
            ::close(fd);
            return;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // answers leave at once
        auto c = std::make_unique<ListenerConnection>();
        c->fd = fd;
        c->peer = peer_text(addr);
        c->deadline = now() + m_.options.header_deadline_ms;
        // The object lives on the heap and its owner moves into the map, so this reference, and
        // the pointer that epoll keeps, survive a growing map.
        ListenerConnection& ref = *c;
        if (connections_.empty()) swept_at_ = now() - 1;  // holds a connection it has not looked at
        connections_.emplace(fd, std::move(c));
        ++m_.open;
        watch(ref, EPOLLIN, EPOLL_CTL_ADD);
    }

    void watch(ListenerConnection& c, std::uint32_t interest, int op = EPOLL_CTL_MOD) {
        if (op == EPOLL_CTL_MOD && interest == c.interest) return;
        epoll_event ev{};
        // EPOLLRDHUP is asked for only together with reading. It would be reported again and again
        // once the client has closed its side. Errors and full hang-ups are reported even with an
        // interest of 0.
        ev.events = interest | ((interest & EPOLLIN) ? EPOLLRDHUP : 0u);
        ev.data.ptr = &c;
        epoll_ctl(epoll_, op, c.fd, &ev);
        c.interest = interest;
    }

    // Frees the connection, so the caller must not touch c afterwards. read_in() and
    // finish_write() return false to tell their callers so.
    void close(ListenerConnection& c) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        --m_.open;
        connections_.erase(c.fd);  // c is gone after this
    }

    void sweep(std::int64_t at) {
        // Collected first, since close() erases from the map being walked.
        std::vector<ListenerConnection*> late;
        for (auto& [fd, c] : connections_)
            if (at >= c->deadline) late.push_back(c.get());
        for (ListenerConnection* c : late) {
            // Only a client that has sent part of a request and may still be listening gets a 408.
            // Idle connections, answers that nobody takes and finished drains are closed without a
            // word.
            if (c->state == ListenerConnection::State::Reading && c->received && !c->peer_closed) {
                fail(*c, 408, "the request did not arrive in time");
                if (connections_.count(c->fd)) finish_write(*c);
            } else {
                close(*c);
            }
        }
    }

    // The order matters: new input first, then pending output, then the requests in the buffer. A
    // finished answer puts the state back to Reading, so requests that arrived meanwhile are
    // handled in the same call.
    void serve(ListenerConnection& c, std::uint32_t events) {
        if (events & EPOLLERR) return close(c);
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
            if (!read_in(c)) return;  // closed
        }
        if (c.state == ListenerConnection::State::Writing && (events & (EPOLLOUT | EPOLLHUP))) {
            if (!finish_write(c)) return;
        }
        if (c.state == ListenerConnection::State::Reading) process(c);
    }

    // Reads what is there; false when the connection was closed.
    bool read_in(ListenerConnection& c) {
        // Leaving the input in the socket also slows down a client that sends requests faster than
        // it takes answers.
        if (c.state == ListenerConnection::State::Writing) return true;  // read again once the answer is out
        char buffer[64 * 1024];
        while (true) {
            ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                if (c.state == ListenerConnection::State::Draining) continue;  // the rest of a refused request
                c.received = true;
                c.in.append(buffer, static_cast<std::size_t>(got));
                // A head or body over its limit is refused by process(); never hold more.
                if (c.in.size() > m_.options.max_header_bytes + m_.options.max_body_bytes + sizeof buffer) break;
                continue;
            }
            if (got == 0) {
                c.peer_closed = true;
                // With an empty buffer there is no request left to answer. Otherwise the requests
                // already received are still answered, since the client may have closed only its
                // sending side.
                if (c.state == ListenerConnection::State::Draining || c.in.empty()) {
                    close(c);
                    return false;
                }
                watch(c, 0u);  // nothing more will come: stop listening for it
                return true;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            close(c);
            return false;
        }
        return true;
    }

    // Answers every complete request in the buffer, in order.
    void process(ListenerConnection& c) {
        while (c.state == ListenerConnection::State::Reading) {
            std::size_t end = head_end(c.in);
            if (end == std::string::npos) {
                // This catches a head that never ends; the same test below catches one that
                // arrived complete but too long.
                if (c.in.size() > m_.options.max_header_bytes) return fail_and_write(c, 431, "request head too large");
                if (c.peer_closed) return close(c);
                return;
            }
            if (end > m_.options.max_header_bytes) return fail_and_write(c, 431, "request head too large");
            // Nothing of the head is kept between reads: while a body is arriving, the head is
            // parsed again from the buffer each time.
            auto head = parse_request_head(std::string_view(c.in).substr(0, end));
            if (!head) return fail_and_write(c, 400, "bad request: " + head.error());

            std::size_t length = 0;
            bool has_length = false;
            for (const auto& [name, value] : head->headers) {
                if (name == "transfer-encoding") return fail_and_write(c, 411, "a chunked request body is not taken: send Content-Length");
                if (name != "content-length") continue;
                // Digits only, so signs and blanks are refused, and at most 12 of them, which
                // std::stoull can always hold.
                if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                    return fail_and_write(c, 400, "bad request: Content-Length");
                std::size_t n = std::stoull(value);
                // A repeated length is accepted if it says the same number; two different ones
                // would leave the end of the body unclear.
                if (has_length && n != length) return fail_and_write(c, 400, "bad request: two lengths");
                length = n;
                has_length = true;
            }
            if (length > m_.options.max_body_bytes) return fail_and_write(c, 413, "request body too large");
            if (c.in.size() < end + length) {
                if (c.peer_closed) return close(c);
                // The deadline below must be set only once, or a client could stretch it with
                // every few bytes.
                if (c.head_done) return;
                // The head is complete: the body has its own time from here, counted once.
                c.head_done = true;
                c.deadline = now() + m_.options.body_deadline_ms;
                const std::string* expect = nullptr;
                for (const auto& [name, value] : head->headers)
                    if (name == "expect") expect = &value;
                if (expect && same_lower(*expect, "100-continue") && head->minor_version == 1) {
                    // Best effort: a client that hears nothing sends its body after a while anyway.
                    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    [[maybe_unused]] auto sent = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
                }
                return;
            }

            HttpRequest request;
            auto path = percent_decode(std::string_view(head->target).substr(0, head->target.find('?')), false);
            if (!path) return fail_and_write(c, 400, "bad request: an escape in the path");
            request.path = std::move(*path);
            if (std::size_t q = head->target.find('?'); q != std::string::npos) request.query = head->target.substr(q + 1);
            request.method = std::move(head->method);
            request.minor_version = head->minor_version;
            request.headers = std::move(head->headers);
            request.body = c.in.substr(end, length);
            request.peer = c.peer;
            // Removed before the handler runs, so the buffer now starts at the next request and an
            // exception cannot bring this one back.
            c.in.erase(0, end + length);

            // HTTP/1.1 keeps the connection unless the client says "close", while HTTP/1.0 closes
            // it unless the client says "keep-alive". A stopping listener closes in either case.
            bool keep = !m_.stopping;
            if (const std::string* connection = request.header("connection"))
                keep = keep && (request.minor_version == 1 ? !names_token(*connection, "close") : names_token(*connection, "keep-alive"));
            else
                keep = keep && request.minor_version == 1;
            // The client will send no more and nothing is buffered, so there can be no next
            // request.
            if (c.peer_closed && c.in.empty()) keep = false;

            HttpAnswer answer;
            try {
                answer = m_.handler(request);
            } catch (...) {
                // An exception must not leave the worker's thread, where it would end the whole
                // process.
                answer = plain_answer(500, "internal error");
            }
            c.out += answer_text(answer, request.method == "HEAD", !keep);
            c.close_after = !keep;
            c.head_done = false;
            c.state = ListenerConnection::State::Writing;
            c.deadline = now() + m_.options.write_deadline_ms;
            // True can also mean that the socket is full or that the connection is draining. The
            // state is then no longer Reading, so the loop ends; serve() carries on when the
            // socket is ready.
            if (!finish_write(c)) return;
        }
    }

    // Prepares the refusal but does not send it. The buffer is dropped because the start of a next
    // request cannot be relied on after a refused one, so the connection has to close.
    void fail(ListenerConnection& c, int status, const std::string& text) {
        c.in.clear();
        c.out += answer_text(plain_answer(status, text + "\n"), false, true);
        c.close_after = true;
        c.state = ListenerConnection::State::Writing;
        c.deadline = now() + m_.options.write_deadline_ms;
    }
    void fail_and_write(ListenerConnection& c, int status, const std::string& text) {
        fail(c, status, text);
        // The result can be ignored: the callers return at once and do not use c again.
        finish_write(c);
    }

    // Sends what is pending; false when the connection was closed. Once the answer is out the
    // connection reads the next request, or, when it is to close, reads away what the client
    // still sends and then closes (closing with unread input would reset the connection and
    // could lose the answer).
    bool finish_write(ListenerConnection& c) {
        while (c.out_sent < c.out.size()) {
            ssize_t sent = ::send(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent, MSG_NOSIGNAL);
            if (sent > 0) {
                c.out_sent += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The socket is full. Asking only for EPOLLOUT stops reading until the rest has
                // left, and serve() then calls this method again.
                watch(c, EPOLLOUT);
                return true;
            }
            close(c);
            return false;
        }
        c.out.clear();
        c.out_sent = 0;
        if (c.close_after) {
            // The client has already ended its side, so there is nothing to read away.
            if (c.peer_closed) {
                close(c);
                return false;
            }
            ::shutdown(c.fd, SHUT_WR);
            c.in.clear();
            c.state = ListenerConnection::State::Draining;
            // The drain gets two seconds; after that sweep() closes the connection even if the
            // client keeps sending.
            c.deadline = now() + 2000;
            watch(c, EPOLLIN);
            return true;
        }
        c.state = ListenerConnection::State::Reading;
        // Bytes of a next request may already be buffered. They count as a started request, so
        // running late gets a 408 and not a silent close.
        c.received = !c.in.empty();
        c.deadline = now() + m_.options.header_deadline_ms;
        watch(c, c.peer_closed ? 0u : static_cast<std::uint32_t>(EPOLLIN));
        return true;
    }

    HttpListener::Impl& m_;
    std::atomic<std::int64_t>& swept_at_;
    int epoll_ = -1;
    // Keyed by descriptor. The map owns the connections, while epoll holds plain pointers to them.
    std::unordered_map<int, std::unique_ptr<ListenerConnection>> connections_;
};

void HttpListener::Impl::run_worker(int index) {
    // The worker lives on the thread's own stack, so its sockets are closed before stop() can
    // finish joining the thread.
    Worker worker(*this, swept_at[index]);
    worker.run();
}

HttpListener::HttpListener() : impl_(std::make_unique<Impl>()) {}
// The threads use *impl_, so they must have ended before it is destroyed.
HttpListener::~HttpListener() { stop(); }

// Binds a socket, creates the wake event and starts the workers. Everything they read is set
// before the first thread starts, and an error leaves no socket open, so start() can be tried
// again.
platform::Status HttpListener::start(const ListenerOptions& options, HttpHandler handler) {
    Impl& m = *impl_;
    if (m.listen_fd >= 0) return make_error("the listener is already running");
    m.options = options;
    m.handler = std::move(handler);
    m.clock = options.clock ? options.clock : &m.steady;
    m.stopping = false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options.port);
    // A null node together with AI_PASSIVE means all local addresses.
    const char* node = options.host.empty() ? nullptr : options.host.c_str();
    if (int rc = getaddrinfo(node, service.c_str(), &hints, &found); rc != 0)
        return make_error("cannot resolve " + options.host + ": " + gai_strerror(rc));
    int fd = -1;
    std::string why = "no address";
    // The first address that can be bound and listened on is used; the others are not tried.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, std::max(1, options.backlog)) != 0) {
            // errno has to be read before ::close, which may change it.
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return make_error("cannot listen on " + options.host + ":" + service + ": " + why);

    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // Asks for the port actually bound: with port 0 in the options the system picks one, and
    // port() has to report that.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    m.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    m.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.wake_fd < 0) {
        ::close(fd);
        return make_error(std::string("eventfd: ") + std::strerror(errno));
    }
    // Set only once nothing above can fail any more, because it marks the listener as running.
    m.listen_fd = fd;
    // hardware_concurrency() may return 0 when the number is unknown, and the clamp then gives 4
    // workers; a machine with 64 threads gets 32.
    int count = options.workers > 0 ? options.workers
                                    : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 4, 32);
    m.swept_at = std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(count));
    // No worker has a connection yet, so each one counts as up to date.
    for (int i = 0; i < count; ++i) m.swept_at[i] = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < count; ++i) m.workers.emplace_back([&m, i] { m.run_worker(i); });
    return platform::ok_status();
}

// Sets the flag, wakes the workers, waits for them and only then closes the descriptors they were
// using. It waits for a handler that is still running, and must not be called from one: a thread
// cannot join itself.
void HttpListener::stop() {
    Impl& m = *impl_;
    if (m.listen_fd < 0) return;
    m.stopping = true;
    std::uint64_t one = 1;
    // The written count stays in the eventfd, so workers that are busy now still see it at their
    // next wait.
    [[maybe_unused]] auto written = ::write(m.wake_fd, &one, sizeof one);
    for (std::thread& t : m.workers) t.join();
    m.workers.clear();
    ::close(m.listen_fd);
    ::close(m.wake_fd);
    m.listen_fd = m.wake_fd = -1;
}

// The value stays after stop(), until the next successful start.
int HttpListener::port() const { return impl_->port; }

std::size_t HttpListener::connections() const { return impl_->open; }

// True once every worker has looked at its deadlines at clock time t or later, or holds no
// connection. Whoever moves a supplied clock can wait on this to know that the deadlines up to t
// have been handled.
bool HttpListener::swept_since(std::int64_t t) const {
    for (std::size_t i = 0; i < impl_->workers.size(); ++i)
        if (impl_->swept_at[i] < t) return false;
    return true;
}

}  // namespace skins::server
