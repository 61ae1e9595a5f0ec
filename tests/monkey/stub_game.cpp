// A stand-in for the game that speaks the automation protocol the way the random player needs
// and nothing more: time moves with "advance" and "idle", the scene is always the menu, and the
// loading overlay is up for good when SKINS_STUB_OVERLAY is "stuck" (down otherwise).

#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

int main() {
    using nlohmann::json;
    const char* mode = std::getenv("SKINS_STUB_OVERLAY");
    const bool stuck = mode && std::string(mode) == "stuck";
    double time = 0;
    for (std::string line; std::getline(std::cin, line);) {
        json c = json::parse(line, nullptr, false);
        const std::string cmd = c.is_object() ? c.value("cmd", std::string()) : "";
        json a = {{"ok", true}};
        if (cmd == "advance") {
            time += c.value("seconds", 0.0);
            a["time"] = time;
        } else if (cmd == "idle") {
            time += 0.5;
            a["idle"] = true;
            a["time"] = time;
        } else if (cmd == "state") {
            a["active"] = stuck && c.value("tag", std::string()) == "loading";
        } else if (cmd == "scene") {
            a["name"] = "Categories";
        } else if (cmd == "tree") {
            a["tree"] = {{"name", ""}, {"active", true},
                         {"children", json::array({{{"name", "Button"}, {"active", true}, {"components", {"Button"}}}})}};
        } else if (cmd == "demo") {
            a["player"] = {{"Skins", "0"}, {"VcBalance", "0"}};
        }
        std::cout << a.dump() << std::endl;
        if (cmd == "quit") return 0;
    }
    return 0;
}
