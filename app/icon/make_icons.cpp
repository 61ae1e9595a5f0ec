// skins-icons DIR NAME: writes the application icon into DIR as an icon theme's folders:
// DIR/<N>x<N>/apps/NAME.png for each size the desktop asks for, and DIR/scalable/apps/NAME.svg.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "icon.h"
#include "platform/render/display.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: skins-icons DIR NAME\n";
        return 2;
    }
    std::string dir = argv[1], name = argv[2];
    for (int size : {64, 128, 256, 512}) {
        std::string side = std::to_string(size);
        std::string file = dir + "/" + side + "x" + side + "/apps/" + name + ".png";
        if (auto written = platform::render::write_png(skins::icon::draw_icon(size), file); !written) {
            std::cerr << "skins-icons: " << written.error() << "\n";
            return 1;
        }
    }
    std::string svg = dir + "/scalable/apps/" + name + ".svg";
    std::filesystem::create_directories(dir + "/scalable/apps");
    std::ofstream out(svg, std::ios::binary);
    out << skins::icon::icon_svg();
    if (!out.flush()) {
        std::cerr << "skins-icons: cannot write " << svg << "\n";
        return 1;
    }
    return 0;
}
