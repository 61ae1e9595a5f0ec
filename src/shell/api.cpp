/*
 * Keeps the server host and the store page address for the whole program, and replaces either one
 * only after its checks pass, so a refused value leaves the earlier one in force. GenerateUrl
 * reads the host at each call, so a URL built before a replacement still points at the old host.
 */
#include "shell/api.h"

#include "platform/http/http_client.h"

#ifndef SKINS_API_HOST
#error "SKINS_API_HOST must be defined by the build"
#endif
#ifndef SKINS_STORE_URL
#error "SKINS_STORE_URL must be defined by the build"
#endif

namespace shell {

namespace {
// Only the host is a setting: the path of the game's API is always this one.
constexpr std::string_view kApiPath = "/skins/api/";
}  // namespace

std::string Api::apiHost = SKINS_API_HOST;
const std::string Api::apiVersion = "v11";
const Api::Url Api::urls{};

std::string Api::GenerateUrl(std::string_view path) {
    std::string url;
    url.reserve(apiHost.size() + apiVersion.size() + path.size());
    url.append(apiHost).append(apiVersion).append(path);
    return url;
}

platform::Status Api::SetApiHost(std::string host) {
    if (auto checked = platform::http::check_url(host); !checked)
        return platform::make_error("API host refused: " + checked.error());
    auto parts = platform::http::parse_url(host);
    // GenerateUrl appends the version straight after the host: without the closing slash the two
    // would fuse into "apiv11", and a query would swallow everything appended.
    if (!parts || !parts->path.ends_with(kApiPath) || !parts->query.empty())
        return platform::make_error("API host refused: its path must end with \"/skins/api/\" and carry no query");
    apiHost = std::move(host);
    return platform::ok_status();
}

std::string StoreSettings::storeUrl = SKINS_STORE_URL;

platform::Status StoreSettings::SetStoreUrl(std::string url) {
    if (auto checked = platform::http::check_url(url, false); !checked)
        return platform::make_error("store URL refused: " + checked.error());
    storeUrl = std::move(url);
    return platform::ok_status();
}

}  // namespace shell
