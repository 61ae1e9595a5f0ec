/*
 * Turns the command line and the environment into Options, and those into the paths of the game's
 * files. parse_options starts from the built-in host and the environment, lets the arguments
 * override them from left to right, and checks combinations once all are read. resolve_paths takes
 * the finished Options and settles the data folder first, since the other paths are built on it.
 * Failures come back as messages for the caller to print, and paths are only put together here,
 * not opened or created.
 */
#include "options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/ads/simulated_ad_network.h"

namespace skins::app {

namespace {

// A variable set to nothing counts as unset, so callers need only test for null. The pointer
// belongs to the environment; copy the text to keep it.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// Adds a slash only where one is missing: /data and /data/ both give /data/log.txt. An empty dir
// would give a path at the file system's root, which is why resolve_paths refuses an empty data
// folder before joining.
std::string join(const std::string& dir, const char* file) {
    if (!dir.empty() && dir.back() == '/') return dir + file;
    return dir + "/" + file;
}

}  // namespace

// The host must be the one given to parse_options, or the default printed here is not the one
// used. The list is written by hand, so an option added to the parser needs its lines here too.
std::string help_text(const std::string& build_api_host) {
    return "Usage: skins [options]\n"
           "\n"
           "  --api-host URL      the game server's base URL (default: " + build_api_host + ")\n"
           "  --ca-bundle FILE    also trust the certificate authorities in FILE (PEM), for a\n"
           "                      server with a private CA; SKINS_CA_BUNDLE gives the same\n"
           "  --demo              start the local demo game server (on a free loopback port, its\n"
           "                      database in the data folder) and the simulated ad network, then\n"
           "                      the game against them\n"
           "  --fixed-demo        with --demo: the same draws (loot, roulette numbers, promo codes),\n"
           "                      a demo clock that starts at a fixed date and fixed random numbers\n"
           "                      in the game, so that screenshots of a run compare (the game's\n"
           "                      screenshot checks)\n"
           "  --simulated-ads     the simulated ad network (its credit account in the data folder)\n"
           "                      with another server (--api-host); --demo turns it on anyway\n"
           "  --no-ad-content NAME  the simulated ad network finds no content for the placement NAME\n"
           "                      (repeatable; \"quiz_continue\", \"free_case\")\n"
           "  --ad-failure WHAT   a failure of the simulated ad network (repeatable): award, spend or\n"
           "                      balance (its answers fail, the credit account stays as it is),\n"
           "                      no_content:NAME, slow_content:NAME[:SECONDS] (content of the\n"
           "                      placement NAME ready 30 or SECONDS seconds late)\n"
           "  --data-dir DIR      keep preferences, the demo server's database and the log in DIR\n"
           "                      (default: $XDG_DATA_HOME/skins or ~/.local/share/skins)\n"
           "  --lang ru|en        store the language before the game starts\n"
           "  --headless          no window: draw in memory (chosen anyway without a display)\n"
           "  --screenshot FILE   write a PNG of the screen, then quit\n"
           "  --after SECONDS     when to take the screenshot (default 5 seconds of game time)\n"
           "  --automation        read commands on standard input, answer one JSON line each\n"
           "                      (see docs/automation.md)\n"
           "  --version           the game's version\n"
           "  --record FILE       write what the player does (window or automation) as automation\n"
           "                      lines; replay them with --automation < FILE\n"
           "  --help              this text\n"
           "\n"
           "Without --demo or --api-host the game plays against the default server above. From a\n"
           "source tree, ./dev run ARGS plays the demo with ARGS unless they give --api-host.\n"
           "\n"
           "Environment: SKINS_PREFS_PATH sets the preferences file when --data-dir is not given;\n"
           "SKINS_LAYOUT_DIR and SKINS_ASSETS_DIR set the folders of the layouts and of the sounds\n"
           "and pictures (default: share/skins beside the executable's folder). SKINS_CA_BUNDLE is\n"
           "read when --ca-bundle is not given; SSL_CERT_FILE and SSL_CERT_DIR replace the system's\n"
           "CA file and folder, as for other OpenSSL programs. A certificate that does not verify\n"
           "(unknown CA, another host name, expired) is refused before anything is sent; the log\n"
           "says why. Plain http is spoken only when the server itself is on this machine over http.\n";
}

// The first bad argument ends the parsing with its message. When an option is repeated the last
// value wins, except for --no-ad-content and --ad-failure, which collect every value in order.
platform::Result<Options> parse_options(const std::vector<std::string>& args, const std::string& build_api_host) {
    Options o;
    o.api_host = build_api_host;
    // Read before the arguments, so that --ca-bundle replaces it.
    if (const char* bundle = env("SKINS_CA_BUNDLE")) o.ca_bundle = bundle;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        std::string inline_value;
        bool has_inline = false;
        // Splits --name=value at the first equals sign, so the value may hold more of them:
        // --record=a=b.txt gives the name --record and the value a=b.txt. The value is copied out
        // before a is cut down to the name, because afterwards the sign is no longer in it.
        if (a.starts_with("--") && a.find('=') != std::string_view::npos) {
            inline_value = std::string(a.substr(a.find('=') + 1));
            a = a.substr(0, a.find('='));
            has_inline = true;
        }
        // Gives the inline value if there is one, otherwise the next argument, whatever it looks
        // like. Taking that one moves i on, so the loop does not read it again as an option; call
        // this once per option at most. An inline value may be empty (--record=), so callers check
        // for that themselves.
        auto value = [&](std::string_view name) -> platform::Result<std::string> {
            if (has_inline) return inline_value;
            if (i + 1 >= args.size()) return platform::make_error(std::string(name) + " needs a value");
            return args[++i];
        };
        // For options that are simply on or off: --demo=1 is an error rather than a silent yes.
        auto flag = [&]() -> platform::Status {
            if (has_inline) return platform::make_error(std::string(a) + " takes no value");
            return platform::ok_status();
        };
        if (a == "--help" || a == "-h") {
            // Only noted here. Parsing goes on, so an unknown option later in the line is still an
            // error, and main reports that instead of the help.
            o.help = true;
        } else if (a == "--version") {
            if (auto f = flag(); !f) return platform::make_error(f.error());
            o.version = true;
        } else if (a == "--api-host") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--api-host is empty");
            o.api_host = *v;
        } else if (a == "--ca-bundle") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--ca-bundle is empty");
            o.ca_bundle = *v;
        } else if (a == "--no-ad-content") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--no-ad-content is empty");
            o.no_ad_content.push_back(*v);
        } else if (a == "--ad-failure") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            // A throwaway object that only tests the wording, so that a bad value is reported at
            // once with the option's name. What is kept is the text itself.
            platform::ads::AdFailures check;
            if (auto added = check.add(*v); !added) return platform::make_error("--ad-failure: " + added.error());
            o.ad_failures.push_back(*v);
        } else if (a == "--data-dir") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--data-dir is empty");
            o.data_dir = *v;
        } else if (a == "--lang") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (*v != "ru" && *v != "en") return platform::make_error("--lang takes ru or en, not \"" + *v + "\"");
            o.lang = *v;
        } else if (a == "--screenshot") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--screenshot is empty");
            o.screenshot = *v;
        } else if (a == "--record") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            if (v->empty()) return platform::make_error("--record is empty");
            o.record = *v;
        } else if (a == "--after") {
            auto v = value(a);
            if (!v) return platform::make_error(v.error());
            char* end = nullptr;
            double s = std::strtod(v->c_str(), &end);
            // The whole value must be one number: 2.5 passes, while 5s stops at the s and is
            // refused. strtod also accepts inf and nan, and nan would slip through both range
            // comparisons, hence the isfinite test. Both ends, 0 and 3600, are allowed.
            if (v->empty() || end == nullptr || *end != '\0' || !std::isfinite(s) || s < 0 || s > 3600) {
                return platform::make_error("--after takes seconds from 0 to 3600, not \"" + *v + "\"");
            }
            o.after = s;
        } else if (a == "--demo" || a == "--headless" || a == "--automation" || a == "--simulated-ads" ||
                   a == "--fixed-demo") {
            if (auto f = flag(); !f) return platform::make_error(f.error());
            if (a == "--demo") o.demo = true;
            if (a == "--fixed-demo") o.fixed_demo = true;
            if (a == "--simulated-ads") o.simulated_ads = true;
            if (a == "--headless") o.headless = true;
            if (a == "--automation") o.automation = true;
        } else {
            // Quotes args[i] and not a, so the message shows the argument as typed, with any
            // =value part.
            return platform::make_error("unknown option \"" + std::string(args[i]) + "\" (see --help)");
        }
    }
    // Combinations are checked after the loop, so the order of the options does not matter:
    // --fixed-demo may come before --demo.
    if (o.automation && o.screenshot) {
        return platform::make_error("--screenshot and --automation do not go together (automation has a screenshot command)");
    }
    if (o.fixed_demo && !o.demo) return platform::make_error("--fixed-demo needs --demo");
    if (o.record && o.screenshot) return platform::make_error("--record and --screenshot do not go together (nothing to record)");
    return o;
}

// An empty result means that neither variable is set; resolve_paths turns it into an error. With
// only HOME=/home/u the folder is /home/u/.local/share/skins.
std::string default_data_dir() {
    if (const char* xdg = env("XDG_DATA_HOME")) return join(xdg, "skins");
    if (const char* home = env("HOME")) return join(join(home, ".local/share"), "skins");
    return "";
}

platform::Result<Paths> resolve_paths(const Options& options) {
    Paths p;
    p.data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
    if (p.data_dir.empty()) return platform::make_error("no data folder: set HOME or XDG_DATA_HOME, or pass --data-dir");
    const char* prefs_env = env("SKINS_PREFS_PATH");
    // An explicit --data-dir beats SKINS_PREFS_PATH, so such a run keeps its preferences beside
    // its databases and log. Without it the variable moves the preferences alone, and the other
    // files stay in the default folder.
    p.prefs = options.data_dir.empty() && prefs_env != nullptr ? std::string(prefs_env) : join(p.data_dir, "prefs.sqlite");
    p.server_db = join(p.data_dir, "server.sqlite");
    p.ads_db = join(p.data_dir, "ads.sqlite");
    p.log = join(p.data_dir, "log.txt");
    return p;
}

// Each language is named in itself. Anything but ru, an empty string included, gives English.
std::string language_name(const std::string& lang) { return lang == "ru" ? "Русский" : "English"; }

}  // namespace skins::app
