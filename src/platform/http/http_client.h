#pragma once
// The game's HTTP client: form posts, GET of text, GET of a picture decoded to a texture.
//
// A request returns a Completion that a task co_awaits; the answer arrives while the main
// loop calls poll() once per frame (poll never blocks), and the task resumes on the next
// Scheduler::run_due after that. Several requests may be in flight at once.
//
//   auto answer = co_await http.post_form(url, {{"action", "getUserData"}, {"UID", uid}, {"code", code}});
//   if (answer.failed) { log.warn("{}", answer.error); co_return; }
//
// When the awaiting task is gone before the answer comes (its Completion destroyed), the
// answer is dropped and the transfer cancelled.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/core/texture.h"

namespace platform::http {

// Every request fails once this much time has passed since it was sent, however the server
// trickles its answer: the game's largest answers and pictures take seconds on a slow phone
// connection, and a player who waits a minute has given up on the screen anyway.
inline constexpr double kRequestDeadlineSeconds = 60.0;

// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    // True on a connection error, an HTTP error status (400 and above), a limit passed
    // (size, the request deadline, a stall), a refused URL, or a picture that could not be decoded.
    bool failed = false;
    long status = 0;        // the HTTP status; 0 when no answer came
    std::string error;      // what went wrong; empty when not failed
    std::string body;       // the answer text (also kept on an HTTP error status)
    bool too_large = false; // failed because the answer passed the size limit
    TexturePtr texture;     // get_image only, when not failed
};

enum class Method { Get, Post };

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // POST application/x-www-form-urlencoded, fields in the given order.
    virtual Completion<HttpResponse> post_form(std::string url, FormFields fields) = 0;
    // GET; the answer body as text.
    virtual Completion<HttpResponse> get_text(std::string url) = 0;
    // GET; the body decoded as a PNG or JPEG picture into `texture`.
    virtual Completion<HttpResponse> get_image(std::string url) = 0;

    // Requests sent and not yet answered (the app's idle probe: "nothing in flight").
    virtual std::size_t in_flight() const = 0;
    // Moves transfers on and completes finished ones. Non-blocking; once per frame.
    virtual void poll() = 0;
};

// application/x-www-form-urlencoded: letters, digits and "-._*" as they are, a blank as
// "+", every other byte (UTF-8 of Cyrillic, "&", "=", "+", ...) as %XX.
std::string encode_form(const FormFields& fields);
std::string encode_form_component(std::string_view text);

// Parts of an http(s) URL the client judges.
// Parsed by the same parser the transfers use, so the judgement and the connection agree.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without the brackets of an IPv6 literal
    int port = 0;        // the port named, else the scheme's (80, 443)
    std::string path;    // "/" when none was given
    std::string query;   // without "?"; empty when none
};
Result<UrlParts> parse_url(std::string_view url);

// Scheme, host and port alike: the same origin.
bool same_origin(const UrlParts& a, const UrlParts& b);

// "product/version (os)", the User-Agent the game's requests carry ("skins/0.1.0 (Linux)").
std::string user_agent(std::string_view product, std::string_view version);

// 127.0.0.0/8, ::1 and "localhost" (and names under ".localhost").
bool is_loopback_host(std::string_view host);

// https always; plain http only to a loopback host when `allow_http_loopback`. URLs with a
// user name or password are refused (they would end up in log lines).
Status check_url(std::string_view url, bool allow_http_loopback = true);

// The URL with the value of any `code` query parameter replaced by "***", for log lines.
std::string redact_url(std::string_view url);

}  // namespace platform::http
