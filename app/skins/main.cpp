// skins: the game. See --help and docs/automation.md.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "game.h"
#include "options.h"

#ifndef SKINS_API_HOST_DEFAULT
#define SKINS_API_HOST_DEFAULT "https://api.skins.example/skins/api/"
#endif
#ifndef SKINS_VERSION
#define SKINS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = skins::app::parse_options(args, SKINS_API_HOST_DEFAULT);
    if (!options) {
        std::cerr << "skins: " << options.error() << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << skins::app::help_text(SKINS_API_HOST_DEFAULT);
        return 0;
    }
    if (options->version) {
        std::cout << "skins " << SKINS_VERSION << "\n";
        return 0;
    }
    // A reader that went away must not kill the game mid-write; the write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    auto game = skins::app::Game::start(*options);
    if (!game) {
        std::cerr << "skins: " << game.error() << "\n";
        return 1;
    }
    return (*game)->run(std::cin, std::cout);
}
