#pragma once
// The command line of the game and the folders it uses.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace skins::app {

struct Options {
    std::string api_host;           // the game server's base URL
    std::string ca_bundle;          // extra trusted CAs (--ca-bundle, else SKINS_CA_BUNDLE); empty: none
    bool demo = false;              // start the local demo server and ad network first
    bool fixed_demo = false;        // the demo's draws, clock and the game's random numbers fixed
    bool simulated_ads = false;     // the simulated ad network without the demo server
    std::vector<std::string> no_ad_content;  // simulated placements whose requests find no content
    std::vector<std::string> ad_failures;    // the simulated network's failure switches (AdFailures::add)
    std::string data_dir;           // preferences, server database and log; empty: the default
    std::optional<std::string> lang;  // "ru" or "en"
    bool headless = false;          // asked for; also chosen when there is no display
    std::optional<std::string> screenshot;
    double after = 5.0;             // seconds of game time before the screenshot
    bool automation = false;
    std::optional<std::string> record;  // write what the player does as automation lines
    bool help = false;
    bool version = false;
};

// `build_api_host` is the build setting used when --api-host is not given.
platform::Result<Options> parse_options(const std::vector<std::string>& args, const std::string& build_api_host);
std::string help_text(const std::string& build_api_host);

// $XDG_DATA_HOME/skins, else ~/.local/share/skins; empty when neither can be told.
std::string default_data_dir();

// Where each file goes for a run with these options.
struct Paths {
    std::string data_dir;
    std::string prefs;       // SKINS_PREFS_PATH, unless --data-dir was given
    std::string server_db;
    std::string ads_db;
    std::string log;
};
platform::Result<Paths> resolve_paths(const Options& options);

// The name the language list stores for --lang ("Русский" or "English").
std::string language_name(const std::string& lang);

}  // namespace skins::app
