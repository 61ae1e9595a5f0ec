/*
 * Gives the game static access to the platform's services through one stored Runtime pointer.
 * Services are looked up on each call and not kept, so after Unbind no call here reaches the old
 * runtime. Without a runtime or a service, reads return a fallback, writes report an error and the
 * remaining calls are skipped, some with a warning.
 */
#include "shell/platform_access.h"

#include "platform/ads/ad_sdk.h"
#include "platform/audio/audio_player.h"
#include "platform/http/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/system/clipboard.h"
#include "platform/system/url_opener.h"
#include "shell/notifications.h"
#include "shell/utils_common.h"

namespace shell {

// Only the address is kept: the runtime must outlive the binding, or Unbind must come first. A
// second Bind replaces the first.
void Platform::Bind(platform::Runtime& runtime) { runtime_ = &runtime; }
void Platform::Unbind() { runtime_ = nullptr; }

// Returns a usable log even before Bind, so callers need no check.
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

// A culture registered as a service takes precedence over the device's own.
platform::format::Culture Platform::DeviceCulture() {
    if (runtime_)
        if (auto* culture = runtime_->services().get<platform::format::Culture>()) return *culture;
    return platform::format::device_culture();
}

// The fallback is copied into a string of its own, so the result does not depend on the caller's
// view.
std::string Platform::GetString(std::string_view key, std::string_view fallback) {
    auto* store = prefs();
    return store ? store->GetString(key, fallback) : std::string(fallback);
}

int Platform::GetInt(std::string_view key, int fallback) {
    auto* store = prefs();
    return store ? store->GetInt(key, fallback) : fallback;
}

// Unlike the reads, a write without a store returns an error, so the caller can tell that nothing
// was saved.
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
// Accepts a null runtime, which spares each caller below that test.
platform::ads::AdSdk* ad_sdk(platform::Runtime* runtime) {
    return runtime ? runtime->services().get<platform::ads::AdSdk>() : nullptr;
}
}  // namespace

// False both for a missing SDK and for one that is not connected.
bool Platform::SdkConnected() {
    auto* sdk = ad_sdk(runtime_);
    return sdk && sdk->is_connected();
}

// Does not test the connection; the amount goes to the SDK as given.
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

// Returns no balance: the call only asks for one, and without an SDK it does nothing and logs
// nothing.
void Platform::SdkRequestBalance() {
    if (auto* sdk = ad_sdk(runtime_)) sdk->request_balance();
}
void Platform::PlayClip(const std::string& clip) {
    if (!runtime_) return;
    if (auto* audio = runtime_->services().get<platform::audio::AudioPlayer>()) audio->play(clip);
}

void Platform::OpenUrl(const std::string& url) {
    auto* opener = runtime_ ? runtime_->services().get<platform::system::UrlOpener>() : nullptr;
    // Starts as an error so that a missing opener and one that fails share the path below.
    platform::Status opened = platform::make_error("no way to open a web page here");
    if (opener) opened = opener->open(url);
    if (opened) return;
    log().warn("web page not opened: {}", opened.error());
    // Without a browser the player still gets the address, to open elsewhere.
    ErrorsHandler::ShowTextStatic(UtilsCommon::GetLocalizedString("Откройте в браузере: ", "Open in a browser: ") + url,
                                  kUrlNoticeSeconds);
}

// The status is the only report of a failure; nothing is logged or shown here.
platform::Status Platform::CopyToClipboard(const std::string& text) {
    auto* clipboard = runtime_ ? runtime_->services().get<platform::system::Clipboard>() : nullptr;
    if (!clipboard) return platform::make_error("no clipboard");
    return clipboard->set_text(text);
}

}  // namespace shell
