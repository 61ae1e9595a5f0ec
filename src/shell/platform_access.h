#pragma once
// How the game's code reaches the platform.
//
// Every service lives in the runtime's Services bag, filled by the app (or a test, with
// fakes). shell::install(runtime) binds that runtime here once; the static operations of
// the game (Main::ShowLoading, UtilsCommon::GetLocalizedString, the session's tasks) reach
// the services through these accessors, because they must also work in the quiz scene,
// where no shell component exists. Components may as well use their own services().
//
// A missing service is not a crash: requests then fail with an error text, sounds stay
// silent, SDK calls are logged and skipped, preferences read their defaults.

#include <string>
#include <string_view>
#include <utility>

#include "platform/core/log.h"
#include "platform/format/format.h"
#include "platform/scene/scene.h"

namespace platform::http { class HttpClient; }
namespace platform::prefs { class Preferences; }

namespace shell {

class Platform {
public:
    static void Bind(platform::Runtime& runtime);
    static void Unbind();
    static platform::Runtime* runtime() { return runtime_; }

    static platform::Log& log();
    static platform::http::HttpClient* http();
    static platform::prefs::Preferences* prefs();
    // The culture of the device's number format: a platform::format::Culture in the services
    // bag when one is there (tests), else the culture of the process's locale.
    static platform::format::Culture DeviceCulture();

    // Preferences with their defaults when there is no store; writes report their outcome.
    static std::string GetString(std::string_view key, std::string_view fallback);
    static int GetInt(std::string_view key, int fallback);
    static platform::Status SetString(std::string_view key, std::string_view value);
    static platform::Status SetInt(std::string_view key, int value);

    // The advertising SDK, as far as the shell uses it.
    static bool SdkConnected();
    static void SdkSpendCurrency(int amount);
    static void SdkAwardCurrency(int amount);
    static void SdkRequestBalance();

    static void PlayClip(const std::string& clip);
    // Opens a web page; when that fails the error panel shows the address for
    // kUrlNoticeSeconds.
    static void OpenUrl(const std::string& url);
    static constexpr double kUrlNoticeSeconds = 10;
    static platform::Status CopyToClipboard(const std::string& text);

private:
    static inline platform::Runtime* runtime_ = nullptr;
};

// The static-to-instance step of the screens' static operations: runs `fn` on the T of the
// object `holder` refers to (recorded when the screen was created). When the object or its
// component is gone (another scene is shown), logs "<what>: not on screen, skipped".
//
//   void ErrorsHandler::ShowErrorStatic(ErrorsEnum code) {
//       RunOn<ErrorsHandler>(errorNotification, "error notification", [&](ErrorsHandler& h) { h.showError(code); });
//   }
template <class T, class Fn>
bool RunOn(const platform::ObjectHandle& holder, std::string_view what, Fn&& fn) {
    T* component = platform::component_of<T>(holder);
    if (!component) {
        Platform::log().warn("{}: not on screen, skipped", what);
        return false;
    }
    std::forward<Fn>(fn)(*component);
    return true;
}

// A preset clip of the layout, played by name.
struct Sound {
    std::string clip;
    void Play() const { if (!clip.empty()) Platform::PlayClip(clip); }
};

}  // namespace shell
