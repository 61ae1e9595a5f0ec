#include "platform/http/curl_http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cerrno>
#include <map>
#include <optional>
#include <sstream>
#include <mutex>
#include <vector>

#include "platform/http/image_decode.h"

namespace platform::http {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* method_name(Method m) { return m == Method::Post ? "POST" : "GET"; }

std::string size_limit_text(std::size_t max) { return "answer larger than " + std::to_string(max) + " bytes"; }

}  // namespace

void trust_from_environment(HttpSettings& settings) {
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) settings.ca_file = file;
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) settings.ca_dir = dir;
}

Result<std::string> read_ca_bundle(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("the CA bundle " + path + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string pem = text.str();
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return make_error("the CA bundle " + path + " holds no PEM certificate");
    return pem;
}

struct CurlHttpClient::Impl {
    struct Transfer {
        CURL* easy = nullptr;
        Method method = Method::Get;
        bool image = false;
        UrlParts origin;        // of the first URL: where a form post may go
        std::string url;        // the current hop
        std::string post_body;  // encoded form
        std::string body;
        bool too_large = false;
        int redirects = 0;
        std::chrono::steady_clock::time_point sent;  // the deadline counts from here, across redirects
        char errbuf[CURL_ERROR_SIZE] = {};
        CompletionSource<HttpResponse> source;
        Impl* owner = nullptr;
        int spare_taken = -1;  // the ahead-of-time socket this post was given, if any
    };

    // A TCP connection opened ahead of time to where the last form post went, so the next
    // post skips the TCP handshake. It has carried nothing: to curl it is a new connection, so
    // a post on it is sent once like on any fresh one.
    struct Spare {
        int fd = -1;
        sockaddr_storage address{};
        socklen_t length = 0;
        std::chrono::steady_clock::time_point opened;
    };

    HttpSettings settings;
    Log* log;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::vector<CURL*> idle;                              // easy handles ready for reuse
    std::map<CURL*, std::unique_ptr<Transfer>> active;    // on the multi handle
    std::vector<std::unique_ptr<Transfer>> refused;       // answered at the next poll, never sent
    std::string extra_trust;                              // the PEM text of settings.ca_bundle
    std::string trust_error;                              // why it could not be read
    CURLSH* share = nullptr;                              // TLS sessions and names, for every handle
    Spare spare;
    std::optional<Spare> post_address;                    // where the last post connected (fd unused)
    std::chrono::steady_clock::time_point active_until;  // spares are kept until then

    Impl(HttpSettings s, Log& l) : settings(std::move(s)), log(&l) {
        global_init();
        if (!settings.ca_bundle.empty()) {
            auto pem = read_ca_bundle(settings.ca_bundle);
            if (pem) {
                extra_trust = std::move(*pem);
            } else {
                trust_error = pem.error();
                log->error("https requests will fail: {}", trust_error);
            }
        }
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, settings.max_connections_per_host);
        // A burst of pictures may open several connections; once it is over one stays for the
        // next GETs (over HTTP/2 every GET shares it anyway), so a player at rest holds at most
        // that one and the spare.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, settings.idle_connections);
        // Every handle resumes the TLS sessions of the others: a fresh connection's handshake
        // skips the certificate chain and its checks.
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        // Without this, curl holds a larger form for a "100 Continue" that some servers never send.
        headers = curl_slist_append(nullptr, "Expect:");
    }

    ~Impl() {
        for (auto& [easy, t] : active) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        for (CURL* e : idle) curl_easy_cleanup(e);
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
        drop_spare();
        curl_slist_free_all(headers);
    }

    static size_t on_data(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t bytes = size * n;
        if (t->body.size() + bytes > t->owner->settings.max_body) {
            t->too_large = true;
            return 0;  // any other count than `bytes` ends the transfer with a write error
        }
        t->body.append(data, bytes);
        return bytes;
    }

    static bool same_address(const Spare& a, const curl_sockaddr& b) {
        return a.length == b.addrlen && std::memcmp(&a.address, &b.addr, a.length) == 0;
    }

    void drop_spare() {
        if (spare.fd >= 0) ::close(spare.fd);
        spare.fd = -1;
    }

    // Connected, nothing received, not closed by the server.
    static bool usable(int fd) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 0) != 1 || (p.revents & (POLLIN | POLLERR | POLLHUP)) || !(p.revents & POLLOUT)) return false;
        int error = 0;
        socklen_t len = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }

    // A post's new connection: the spare when it goes to the same address and is fit, else a
    // plain socket that curl connects.
    static curl_socket_t open_socket(void* data, curlsocktype purpose, curl_sockaddr* address) {
        auto* t = static_cast<Transfer*>(data);
        Impl& impl = *t->owner;
        if (purpose == CURLSOCKTYPE_IPCXN && address->addrlen <= sizeof(sockaddr_storage)) {
            Spare seen;
            std::memcpy(&seen.address, &address->addr, address->addrlen);
            seen.length = address->addrlen;
            impl.post_address = seen;
            Spare& spare = impl.spare;
            if (spare.fd >= 0 && same_address(spare, *address) &&
                std::chrono::steady_clock::now() - spare.opened < impl.settings.spare_max_age && usable(spare.fd)) {
                t->spare_taken = spare.fd;
                spare.fd = -1;
                return t->spare_taken;
            }
            impl.drop_spare();
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int socket_options(void* data, curl_socket_t fd, curlsocktype) {
        auto* t = static_cast<Transfer*>(data);
        return fd == t->spare_taken ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
    }

    // Keeps one spare open towards the last post's address while the player is active; an old
    // one is replaced before the server's idle time-out could close it under a post.
    void tend_spare() {
        if (!settings.spare_connection || !post_address) return;
        auto now = std::chrono::steady_clock::now();
        if (spare.fd >= 0 && now - spare.opened < settings.spare_max_age) return;
        drop_spare();
        if (now >= active_until) return;
        int fd = ::socket(post_address->address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&post_address->address), post_address->length) != 0 &&
            errno != EINPROGRESS) {
            ::close(fd);
            return;
        }
        spare = *post_address;
        spare.fd = fd;
        spare.opened = now;
    }

    CURL* take_easy() {
        if (!idle.empty()) {
            CURL* e = idle.back();
            idle.pop_back();
            curl_easy_reset(e);
            return e;
        }
        return curl_easy_init();
    }

    void give_back(CURL* e) {
        if (idle.size() < 32)
            idle.push_back(e);
        else
            curl_easy_cleanup(e);
    }

    // Sets every option of one hop. Security options are set each time, after the reset.
    bool configure(Transfer& t) {
        CURL* e = t.easy;
        t.body.clear();
        t.too_large = false;
        t.errbuf[0] = '\0';
        bool ok = curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.ca_file.c_str());
        if (!settings.ca_dir.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, settings.ca_dir.c_str());
        if (!extra_trust.empty()) {
            // Added to the store curl loads from the file and folder above (the blob is copied).
            curl_blob blob{extra_trust.data(), extra_trust.size(), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (!settings.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, settings.user_agent.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(settings.stall_timeout.count())));
        if (settings.total_timeout.count() > 0) {
            // A redirect hop gets what is left of the first hop's time, so no chain of hops
            // outlasts the deadline.
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t.sent);
            long left = static_cast<long>((settings.total_timeout - spent).count());
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, left));
        }
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_body));
        // Compressed answers are welcome; the size limit counts the unpacked bytes.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_data);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_SHARE, share);
        if (t.method == Method::Post) {
            // Closed after its answer: a post's connection is never reused by another post,
            // and GETs have their own.
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
            if (settings.spare_connection) {
                curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::open_socket);
                curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
                curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Impl::socket_options);
                curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t);
            }
            // A form post is a player's action (buy, open, sell, spin, collect). Curl sends a
            // request again on a new connection when a reused one dies before any answer, and
            // the server may have acted on the first: so a post never takes a pooled
            // connection, and a connection that dies under it is a failure the screen shows.
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.post_body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.post_body.c_str());
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        return ok;
    }

    Completion<HttpResponse> start(Method method, bool image, std::string url, std::string post_body) {
        auto t = std::make_unique<Transfer>();
        t->owner = this;
        t->method = method;
        t->image = image;
        t->url = std::move(url);
        t->post_body = std::move(post_body);
        t->sent = std::chrono::steady_clock::now();
        Completion<HttpResponse> completion = t->source.completion();

        Status allowed = check_url(t->url, settings.allow_http_loopback);
        if (allowed && !trust_error.empty() && t->url.starts_with("https:")) allowed = make_error(trust_error);
        if (!allowed) {
            std::snprintf(t->errbuf, sizeof t->errbuf, "%s", allowed.error().c_str());
            refused.push_back(std::move(t));
            return completion;
        }
        if (auto parts = parse_url(t->url)) t->origin = std::move(*parts);
        t->easy = take_easy();
        if (!t->easy || !configure(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
            if (t->easy) give_back(std::exchange(t->easy, nullptr));
            std::snprintf(t->errbuf, sizeof t->errbuf, "%s", "request could not be set up");
            refused.push_back(std::move(t));
            return completion;
        }
        CURL* key = t->easy;
        if (t->method == Method::Post) active_until = std::chrono::steady_clock::now() + settings.spare_while_active;
        active.emplace(key, std::move(t));
        return completion;
    }

    void fail(Transfer& t, std::string error, long status = 0, bool too_large = false) {
        HttpResponse r;
        r.failed = true;
        r.too_large = too_large;
        r.status = status;
        r.error = std::move(error);
        if (status != 0) r.body = std::move(t.body);
        log->info("http {} {} failed: {}", method_name(t.method), redact_url(t.url), r.error);
        t.source.set(std::move(r));
    }

    enum class Hop { None, Next, Failed };

    // A 3xx answer with a Location: the same transfer goes on to the new place when the rules
    // of the header allow it (a form post: one 307/308 within its origin; a GET: up to
    // max_redirects, never from https to http), and every hop passes the same URL rule.
    Hop follow_redirect(Transfer& t, long status) {
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        if (!location) return Hop::None;
        std::string next(location);
        auto refuse = [&](const std::string& why) {
            fail(t, "redirect " + std::to_string(status) + " to " + redact_url(next) + " refused: " + why, status);
            return Hop::Failed;
        };
        auto target = parse_url(next);
        if (!target) return refuse(target.error());
        const bool from_https = t.url.starts_with("https:");
        if (from_https && target->scheme != "https") return refuse("from https to plain http");
        if (t.method == Method::Post) {
            if (status != 307 && status != 308) return refuse("a form post is not sent again as a GET");
            if (t.redirects >= 1) return refuse("a form post follows one redirect at most");
            if (!same_origin(*target, t.origin)) return refuse("a form post stays with the server it was sent to");
        } else if (t.redirects >= settings.max_redirects) {
            return refuse("too many redirects (more than " + std::to_string(settings.max_redirects) + ")");
        }
        Status allowed = check_url(next, settings.allow_http_loopback);
        if (!allowed) return refuse(allowed.error());
        log->info("http {} {}: redirect {} to {}", method_name(t.method), redact_url(t.url), status, redact_url(next));
        ++t.redirects;
        t.url = std::move(next);
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_reset(t.easy);
        if (!configure(t) || curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
            fail(t, "redirect could not be set up", status);
            return Hop::Failed;
        }
        return Hop::Next;
    }

    // Whether the whole time ran out, rather than the stall guard or the connect time-out, which
    // end a transfer with the same code. Curl's clock runs a little apart from ours, so a
    // time-out within a tenth of a second of the deadline is the deadline's.
    bool past_deadline(const Transfer& t) const {
        if (settings.total_timeout.count() <= 0) return false;
        return std::chrono::steady_clock::now() - t.sent + std::chrono::milliseconds(100) >= settings.total_timeout;
    }

    // Returns false when the transfer stays active (a redirect hop).
    bool finish(Transfer& t, CURLcode code) {
        if (code != CURLE_OK) {
            if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
                fail(t, size_limit_text(settings.max_body), 0, true);
            } else if (code == CURLE_OPERATION_TIMEDOUT && past_deadline(t)) {
                fail(t, "no complete answer within the request deadline of " +
                            std::to_string(settings.total_timeout.count()) + " ms");
            } else {
                // curl's own detail where it gave one ("Failed to connect to ... after 15001 ms").
                fail(t, t.errbuf[0] != '\0' ? std::string(t.errbuf) : std::string(curl_easy_strerror(code)));
            }
            return true;
        }
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            Hop hop = follow_redirect(t, status);
            if (hop == Hop::Next) return false;
            if (hop == Hop::Failed) return true;
        }
        if (status >= 400) {
            fail(t, "HTTP error " + std::to_string(status), status);
            return true;
        }
        HttpResponse r;
        r.status = status;
        if (t.image) {
            auto picture = decode_image(t.body, settings.max_image_pixels);
            if (!picture) {
                fail(t, "picture: " + picture.error(), status);
                return true;
            }
            r.texture = std::make_shared<const Texture>(std::move(*picture));
        } else {
            r.body = std::move(t.body);
        }
        t.source.set(std::move(r));
        return true;
    }

    void poll() {
        for (auto& t : refused) fail(*t, t->errbuf);
        refused.clear();

        // Transfers nobody waits for any more are cancelled.
        for (auto it = active.begin(); it != active.end();) {
            if (it->second->source.abandoned()) {
                curl_multi_remove_handle(multi, it->first);
                give_back(it->first);
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        tend_spare();
        if (active.empty()) return;

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = active.find(easy);
            if (it == active.end()) continue;
            if (!finish(*it->second, code)) continue;
            curl_multi_remove_handle(multi, easy);
            give_back(easy);
            active.erase(it);
        }
    }
};

CurlHttpClient::CurlHttpClient(HttpSettings settings, Log& log)
    : impl_(std::make_unique<Impl>(std::move(settings), log)) {}
CurlHttpClient::~CurlHttpClient() = default;

Completion<HttpResponse> CurlHttpClient::post_form(std::string url, FormFields fields) {
    return impl_->start(Method::Post, false, std::move(url), encode_form(fields));
}
Completion<HttpResponse> CurlHttpClient::get_text(std::string url) {
    return impl_->start(Method::Get, false, std::move(url), {});
}
Completion<HttpResponse> CurlHttpClient::get_image(std::string url) {
    return impl_->start(Method::Get, true, std::move(url), {});
}
std::size_t CurlHttpClient::in_flight() const { return impl_->active.size() + impl_->refused.size(); }
void CurlHttpClient::poll() { impl_->poll(); }
const HttpSettings& CurlHttpClient::settings() const { return impl_->settings; }

void CurlHttpClient::wait(std::chrono::milliseconds max_wait) {
    if (!impl_->refused.empty()) return;  // answers ready for the next poll
    // With nothing in flight this sleeps the whole time, which paces an idle main loop.
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(max_wait.count()), nullptr);
}

}  // namespace platform::http
