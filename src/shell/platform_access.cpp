#include "shell/platform_access.h"

#include "platform/ads/ad_sdk.h"
#include "platform/http/http_client.h"
#include "platform/prefs/prefs.h"

namespace shell {

void Platform::Bind(platform::Runtime& runtime) { runtime_ = &runtime; }
void Platform::Unbind() { runtime_ = nullptr; }

platform::Log& Platform::log() {
    if (runtime_ && runtime_->services().log) return *runtime_->services().log;
    return platform::null_log();
}

platform::http::HttpClient* Platform::http() {
    return runtime_ ? runtime_->services().get<platform::http::HttpClient>() : nullptr;
}

platform::prefs::Preferences* Platform::prefs() {
    return runtime_ ? runtime_->services().get<platform::prefs::Preferences>() : nullptr;
}

platform::format::Culture Platform::DeviceCulture() {
    if (runtime_)
        if (auto* culture = runtime_->services().get<platform::format::Culture>()) return *culture;
    return platform::format::device_culture();
}

std::string Platform::GetString(std::string_view key, std::string_view fallback) {
    auto* store = prefs();
    return store ? store->GetString(key, fallback) : std::string(fallback);
}

int Platform::GetInt(std::string_view key, int fallback) {
    auto* store = prefs();
    return store ? store->GetInt(key, fallback) : fallback;
}

platform::Status Platform::SetString(std::string_view key, std::string_view value) {
    auto* store = prefs();
    if (!store) return platform::make_error("no preferences store");
    return store->SetString(key, value);
}

platform::Status Platform::SetInt(std::string_view key, int value) {
    auto* store = prefs();
    if (!store) return platform::make_error("no preferences store");
    return store->SetInt(key, value);
}

// --- advertising SDK, audio, system ---------------------------------------------------------

namespace {
platform::ads::AdSdk* ad_sdk(platform::Runtime* runtime) {
    return runtime ? runtime->services().get<platform::ads::AdSdk>() : nullptr;
}
}  // namespace

bool Platform::SdkConnected() {
    auto* sdk = ad_sdk(runtime_);
    return sdk && sdk->is_connected();
}

void Platform::SdkSpendCurrency(int amount) {
    if (auto* sdk = ad_sdk(runtime_))
        sdk->spend(amount);
    else
        log().warn("ad SDK: spend of {} skipped, no SDK", amount);
}

void Platform::SdkAwardCurrency(int amount) {
    if (auto* sdk = ad_sdk(runtime_))
        sdk->award(amount, "promo");
    else
        log().warn("ad SDK: award of {} skipped, no SDK", amount);
}

void Platform::SdkRequestBalance() {
    if (auto* sdk = ad_sdk(runtime_)) sdk->request_balance();
}
void Platform::PlayClip(const std::string&) {}
void Platform::OpenUrl(const std::string& url) { log().warn("no system service to open {}", url); }
void Platform::CopyToClipboard(const std::string&) {}

}  // namespace shell
