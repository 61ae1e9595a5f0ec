// skins-help-to-man EXE SECTION VERSION SUMMARY OUT: runs `EXE --help` and writes its manual
// page to OUT.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "man_page.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: skins-help-to-man EXE SECTION VERSION SUMMARY OUT\n";
        return 2;
    }
    std::string exe = argv[1];
    // The executable's path comes from the build, not from a user; quoted for the shell all the same.
    std::string quoted = "'";
    for (char c : exe) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen((quoted + " --help").c_str(), "r");
    if (pipe == nullptr) {
        std::cerr << "skins-help-to-man: cannot run " << exe << "\n";
        return 1;
    }
    std::string help;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) help.append(chunk, n);
    if (pclose(pipe) != 0 || help.empty()) {
        std::cerr << "skins-help-to-man: " << exe << " --help failed\n";
        return 1;
    }
    skins::desktop::ManPageInfo info;
    info.name = std::filesystem::path(exe).filename().string();
    info.section = argv[2];
    info.version = argv[3];
    info.summary = argv[4];
    info.manual = info.section == "6" ? "Games" : "User Commands";
    std::ofstream out(argv[5], std::ios::binary);
    out << skins::desktop::man_page(help, info);
    if (!out.flush()) {
        std::cerr << "skins-help-to-man: cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
