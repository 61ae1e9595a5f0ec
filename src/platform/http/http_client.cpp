/*
 * Encodes form bodies, splits URLs into parts, decides which URLs may be requested, and prepares
 * URLs for log lines. The address checks run through one path: check_url calls parse_url, which
 * hands the text to libcurl's URL parser, and then judges the lower-cased scheme and host.
 * Redaction works on the raw text instead, so it also handles a string that does not parse. The
 * functions share no state and can be called in any order.
 */
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace platform::http {

namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '*';
}

// Folds ASCII letters only, so the result does not depend on the locale and UTF-8 bytes pass
// through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// One part of a parsed URL; nullopt when the URL has none.
std::optional<std::string> url_part(CURLU* u, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    // libcurl allocated this text, so it is copied first and then released with curl_free.
    curl_free(text);
    return out;
}

}  // namespace

std::string encode_form_component(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Worst case: each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Unsigned, because a negative char would index hex out of range below. Byte 0xD0 gives 13
        // and 0, hence "%D0".
        auto c = static_cast<unsigned char>(ch);
        if (kept_as_is(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string encode_form(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a field with an empty name and value leaves "=" behind, so out is empty only before
        // the first field.
        if (!out.empty()) out += '&';
        out += encode_form_component(name);
        out += '=';
        out += encode_form_component(value);
    }
    return out;
}

Result<UrlParts> parse_url(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return make_error("out of memory");
    std::string text(url);
    // No guessing of a missing scheme: a URL names its scheme.
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0);
    if (rc != CURLUE_OK) return make_error(std::string("bad URL: ") + curl_url_strerror(rc));
    UrlParts parts;
    parts.scheme = lower(url_part(u.get(), CURLUPART_SCHEME).value_or(""));
    parts.host = lower(url_part(u.get(), CURLUPART_HOST).value_or(""));
    // inet_pton in is_loopback_host takes no brackets: "[::1]" becomes "::1".
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    char* port = nullptr;
    if (curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
        parts.port = std::atoi(port);
        curl_free(port);
    }
    parts.path = url_part(u.get(), CURLUPART_PATH).value_or(std::string());
    // (push_back rather than assigning "/": g++ 12 at -O3 warns falsely on the latter)
    if (parts.path.empty()) parts.path.push_back('/');
    parts.query = url_part(u.get(), CURLUPART_QUERY).value_or("");
    if (url_part(u.get(), CURLUPART_USER) || url_part(u.get(), CURLUPART_PASSWORD))
        return make_error("URLs with a user name or password are not accepted");
    return parts;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string user_agent(std::string_view product, std::string_view version) {
    utsname names{};
    std::string os = uname(&names) == 0 && names.sysname[0] != '\0' ? std::string(names.sysname) : std::string("unknown");
    return std::string(product) + "/" + std::string(version) + " (" + os + ")";
}

bool is_loopback_host(std::string_view host_in) {
    std::string host = lower(std::string(host_in));
    // ".localhost" is 10 characters long, so at least one character must precede it.
    if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"))) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // A zone suffix ("::1%lo") does not change what the address is.
    std::string bare = host.substr(0, host.find('%'));
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
        if (std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0) return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
    }
    return false;
}

Status check_url(std::string_view url, bool allow_http_loopback) {
    auto parts = parse_url(url);
    // Credentials in the URL are already refused here, by parse_url.
    if (!parts) return make_error(parts.error());
    if (parts->scheme == "https") {
        if (parts->host.empty()) return make_error("URL without a host");
        return ok_status();
    }
    if (parts->scheme == "http") {
        if (allow_http_loopback && is_loopback_host(parts->host)) return ok_status();
        return make_error("plain http is allowed only to this machine; use https for " + parts->host);
    }
    return make_error("unsupported URL scheme \"" + parts->scheme + "\"");
}

std::string redact_url(std::string_view url) {
    std::size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url);
    std::size_t end = url.find('#', q);
    // The fragment is not part of the query; it is appended untouched at the end.
    if (end == std::string_view::npos) end = url.size();
    std::string out(url.substr(0, q + 1));
    std::string_view query = url.substr(q + 1, end - q - 1);
    bool first = true;
    while (true) {
        std::size_t amp = query.find('&');
        // Without a further "&", amp is npos and the pair is the whole remainder.
        std::string_view pair = query.substr(0, amp);
        if (!first) out += '&';
        first = false;
        std::size_t eq = pair.find('=');
        std::string key = lower(std::string(pair.substr(0, eq)));
        // The key matches in any letter case but is written back as spelled: "?UID=7&Code=42#x"
        // becomes "?UID=7&Code=***#x". A "code" without "=" has no value to hide.
        if (eq != std::string_view::npos && key == "code") {
            out.append(pair.substr(0, eq + 1));
            out.append("***");
        } else {
            out.append(pair);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    out += url.substr(end);
    return out;
}

}  // namespace platform::http
