#include "shell/net.h"

#include "shell/platform_access.h"

namespace shell::net {

using platform::http::HttpResponse;

namespace {
HttpResponse no_client() {
    HttpResponse r;
    r.failed = true;
    r.error = "no HTTP client";
    return r;
}
}  // namespace

platform::Task<HttpResponse> PostForm(std::string url, platform::http::FormFields fields) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->post_form(std::move(url), std::move(fields));
}

platform::Task<HttpResponse> GetText(std::string url) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->get_text(std::move(url));
}

platform::Task<HttpResponse> GetImage(std::string url) {
    auto* http = Platform::http();
    if (!http) co_return no_client();
    co_return co_await http->get_image(std::move(url));
}

}  // namespace shell::net
