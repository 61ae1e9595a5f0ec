#pragma once
// The automation commands for QA beyond driving the screen (docs/automation.md):
//   demo       levers on the embedded demo server and its clock (only with --demo)
//   sounds     the clips played since the last call
//   clipboard  the clipboard's text
//   ads        the simulated ad network's state (when the game runs with it)
//   ad_failure switches one of the simulated ad network's failures on or off
//   requests   the requests the game sent since the last call (no credentials)

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_player.h"
#include "platform/http/http_client.h"
#include "platform/core/result.h"

namespace platform::ads {
class SimulatedAdNetwork;
}
namespace platform::prefs {
class Preferences;
}
namespace platform::system {
class Clipboard;
}
namespace skins::server {
class Server;
class ManualWallClock;
}  // namespace skins::server

namespace skins::app {

// Passes every clip on and keeps the names of those that sounded (not while muted) until
// they are taken.
class ListeningAudioPlayer final : public platform::audio::AudioPlayer {
public:
    explicit ListeningAudioPlayer(std::shared_ptr<platform::audio::AudioPlayer> inner) : inner_(std::move(inner)) {}
    void play(std::string_view clip) override;
    void set_muted(bool muted) override { inner_->set_muted(muted); }
    bool muted() const override { return inner_->muted(); }
    void set_volume(float volume) override { inner_->set_volume(volume); }
    float volume() const override { return inner_->volume(); }
    // The clips heard since the last call, in order.
    std::vector<std::string> take_heard();

private:
    static constexpr std::size_t kMaxKept = 10'000;  // a session nobody asks stays bounded
    std::shared_ptr<platform::audio::AudioPlayer> inner_;
    std::vector<std::string> heard_;
};

// Passes every request on and keeps, until they are taken, what was asked: the method, the
// URL's path and the form, with the player's UID and access code left out.
class ObservedHttpClient final : public platform::http::HttpClient {
public:
    explicit ObservedHttpClient(std::shared_ptr<platform::http::HttpClient> inner) : inner_(std::move(inner)) {}
    platform::Completion<platform::http::HttpResponse> post_form(std::string url, platform::http::FormFields fields) override;
    platform::Completion<platform::http::HttpResponse> get_text(std::string url) override;
    platform::Completion<platform::http::HttpResponse> get_image(std::string url) override;
    std::size_t in_flight() const override { return inner_->in_flight(); }
    void poll() override { inner_->poll(); }
    // The requests sent since the last call, in the order they were sent.
    nlohmann::json take_sent();

private:
    static constexpr std::size_t kMaxKept = 10'000;
    void note(nlohmann::json request);
    std::shared_ptr<platform::http::HttpClient> inner_;
    nlohmann::json sent_ = nlohmann::json::array();
};

// What the commands reach; any pointer may be null (the command then says what is missing).
struct QaContext {
    skins::server::Server* server = nullptr;             // the embedded demo server (--demo)
    skins::server::ManualWallClock* server_clock = nullptr;
    // Where the clock lever keeps the sum of its moves (see demo_clock_offset_ms).
    std::string server_clock_file;
    platform::prefs::Preferences* prefs = nullptr;       // the player's identity
    platform::ads::SimulatedAdNetwork* ads = nullptr;
    ListeningAudioPlayer* audio = nullptr;
    platform::system::Clipboard* clipboard = nullptr;
    ObservedHttpClient* http = nullptr;
};

using CommandHandler = std::function<nlohmann::json(const nlohmann::json& command)>;

// "demo", "sounds", "clipboard", "ads", "ad_failure" and "requests", by command name.
std::map<std::string, CommandHandler> qa_commands(QaContext context);

// The demo server's clock moves of a data folder, in milliseconds, kept in `file`: a later
// run starts its clock at the real time plus them, so it never runs behind the times the
// database already holds (a buffer settled or a withdrawal changed "in the future"). 0 when
// the file is missing or unreadable.
std::int64_t demo_clock_offset_ms(const std::string& file);
platform::Status store_demo_clock_offset_ms(const std::string& file, std::int64_t offset_ms);

// The amount of a "money" lever in cents: a number or a decimal text of dollars with at
// most two decimals, above zero.
platform::Result<std::int64_t> dollars_to_cents(const nlohmann::json& amount);

}  // namespace skins::app
