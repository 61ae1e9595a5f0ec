#pragma once
// Where the game server lives and how its URLs are built.
//
//   std::string url = shell::Api::GenerateUrl(shell::Api::urls.user);   // <host>v11/user.php
//
// The host comes from the build setting SKINS_API_HOST; the app's --api-host replaces it
// with SetApiHost before the first scene loads (UserControlller keeps the user URL it
// computed first).

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace shell {

struct Api {
    // The endpoint table: every entry is a path beginning with "/".
    struct Url {
        std::string getValue = "/getValue.php";
        std::string getSettings = "/settings.php";
        std::string inventory = "/inventory.php";
        std::string shop = "/shop.php";
        std::string casePreview = "/previewCase.php";
        std::string user = "/user.php";
        std::string quiz = "/quiz.php";
        std::string squad = "/squad.php";
    };

    static std::string apiHost;      // ends with "/skins/api/"
    static const std::string apiVersion;  // "v11"
    static const Url urls;

    // host + version + path, a plain concatenation.
    static std::string GenerateUrl(std::string_view path);

    // Replaces the host (the command line's --api-host). Refused, and the old host kept, for
    // a URL the HTTP client would not talk to or one whose path does not end with "/skins/api/".
    static platform::Status SetApiHost(std::string host);
};

// The app's page in the store, opened by the rate modal (build setting SKINS_STORE_URL).
struct StoreSettings {
    static std::string storeUrl;
    static platform::Status SetStoreUrl(std::string url);
};

}  // namespace shell
