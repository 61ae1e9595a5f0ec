#pragma once
// HttpClient on libcurl's multi interface. One multi handle keeps the connections for reuse
// across requests; finished easy handles go back to a pool; TLS sessions and resolved names are
// shared by all. Form posts are sent once: each goes on a connection that has carried nothing
// (a fresh one, or the spare opened ahead of time), so the transport never repeats one on a
// new connection after a pooled one died under it. GETs reuse connections.
//
// TLS: the peer's certificate and host name are always verified; no setting turns that off.
// Only http and https are spoken; plain http only to loopback hosts (local servers).
// Redirects are followed by the client itself, so every hop passes the same URL rule, and:
//   - a form post (it carries the player's credentials) never leaves the origin it was sent
//     to: it follows one 307 or 308 ("not processed, send it there") within that origin, with
//     its form; a 301, 302 or 303 after it, a second redirect, or another origin end it as a
//     failure (a GET without the form is never the action);
//   - a GET (text or picture, no credentials) follows up to max_redirects, to https addresses;
//   - nothing goes from https to plain http, loopback included.
// Each refused redirect is a failure whose text (and log line) names the status and the target.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/http/http_client.h"

namespace platform::http {

struct HttpSettings {
    std::size_t max_body = 48u * 1024 * 1024;           // an answer over this fails (the JSON reader's limit too)
    std::chrono::milliseconds connect_timeout{15000};   // no connection by then fails
    std::chrono::seconds stall_timeout{30};             // no byte for this long fails (>= 1 s)
    // The whole request, redirects included; past it the request fails however the server trickles.
    std::chrono::milliseconds total_timeout{static_cast<long>(kRequestDeadlineSeconds * 1000)};
    bool allow_http_loopback = true;                    // plain http to 127.0.0.0/8, ::1, localhost
    int max_redirects = 5;                              // for GETs; a form post follows one 307/308
    long max_connections_per_host = 6;                  // at once, during a burst of pictures
    long idle_connections = 1;                          // kept open for GETs once a burst is over
    // A form post never takes a pooled connection (see above) and closes its own after the
    // answer. So that it need not wait for a TCP handshake, one connection to where the last
    // post went is opened ahead of time and kept while the player is active: replaced when
    // older than spare_max_age (below the idle time-outs servers apply to a connection that
    // sends nothing), closed once no post has been sent for spare_while_active.
    bool spare_connection = true;
    std::chrono::milliseconds spare_max_age{3000};
    std::chrono::milliseconds spare_while_active{60000};
    // Trust: the system's CA store, as OpenSSL programs find it (`ca_file` and `ca_dir` replace
    // its file and folder when set: SSL_CERT_FILE, SSL_CERT_DIR), plus the certificates of
    // `ca_bundle` (a PEM file: --ca-bundle, SKINS_CA_BUNDLE), e.g. a private CA. A bundle that
    // cannot be read fails every https request, unsent.
    std::string ca_bundle;
    std::string ca_file;
    std::string ca_dir;
    std::string user_agent;                             // the User-Agent header; empty: none
    long max_image_pixels = 4096L * 4096;               // larger pictures are refused before decoding
};

// SSL_CERT_FILE and SSL_CERT_DIR into `ca_file` and `ca_dir`, as OpenSSL programs read them.
void trust_from_environment(HttpSettings& settings);

// The PEM certificates of a CA bundle file; an error when it cannot be read or holds none.
Result<std::string> read_ca_bundle(const std::string& path);

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpSettings settings = {}, Log& log = null_log());
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    Completion<HttpResponse> post_form(std::string url, FormFields fields) override;
    Completion<HttpResponse> get_text(std::string url) override;
    Completion<HttpResponse> get_image(std::string url) override;
    std::size_t in_flight() const override;
    void poll() override;

    // Blocks up to `max_wait` for socket activity, the whole time when nothing is in flight
    // (tests, benchmarks, pacing an idle main loop). Returns at once when refused requests
    // wait for the next poll.
    void wait(std::chrono::milliseconds max_wait);

    const HttpSettings& settings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
