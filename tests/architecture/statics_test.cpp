// Every mutable static of a game folder is named in the folder's reset_state(), so that a
// static added without it fails here, before it leaks from one test into the next (the
// <binary>_in_one_process runs catch what it then does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "statics_rules.h"

namespace architecture {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(Statics, EveryFolderResetsEachOfItsStatics) {
    const char* dir = std::getenv("SKINS_SOURCE_DIR");
    auto missing = unreset_statics(dir ? fs::path(dir) : fs::path("."));
    EXPECT_TRUE(missing.empty()) << joined(missing);
}

TEST(Statics, FoundWithTheirClassesAndLines) {
    const std::string header = R"(#pragma once
namespace squad {
// static int inComment;
class Squad : public platform::Component {
public:
    static inline std::optional<SquadSoldiers> soldiers;
    static inline platform::ObjectHandle equipmentPart, squadListPart;
    static inline std::map<std::string, int> byName{{"a", 1}};
    static const std::string kName;
    static constexpr int kSlots = 8;
    static void Refresh();
    static std::function<void(int)> onSelect;
    static platform::Status Load(std::string_view text) { static int calls = 0; return {}; }
    struct Slot {
        static inline int count = 0;
        const char* text = "static int notOne;";
    };
};
}  // namespace squad
)";
    std::vector<std::string> found;
    for (const StaticVariable& s : find_statics("squad.h", header))
        found.push_back(std::to_string(s.line) + " " + s.name);
    EXPECT_EQ(found, (std::vector<std::string>{"6 Squad::soldiers", "7 Squad::equipmentPart", "7 Squad::squadListPart",
                                               "8 Squad::byName", "12 Squad::onSelect", "13 in a function: calls",
                                               "15 Squad::Slot::count"}));
}

TEST(Statics, AStaticLeftOutOfResetStateIsNamedWithItsFile) {
    const fs::path root = fs::temp_directory_path() / ("skins_statics_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src" / "squad");
    fs::create_directories(root / "src" / "platform" / "core");
    std::ofstream(root / "src" / "platform" / "core" / "cache.h") << "struct Cache { static inline int hits = 0; };\n";
    std::ofstream(root / "src" / "squad" / "squad.h")
        << "struct Squad {\n    static inline int slots = 0;\n    static inline bool open = false;\n"
           "    static inline void (*wire)() = nullptr;\n};\n";
    std::ofstream(root / "src" / "squad" / "install.cpp")
        << "void reset_state() {\n    Squad::slots = 0;\n    // Squad::wire is wiring set by the install, not state.\n}\n";
    auto missing = unreset_statics(root);
    fs::remove_all(root);
    // The platform keeps no folder state; a comment of reset_state that names a static counts.
    EXPECT_EQ(missing, (std::vector<std::string>{"src/squad/squad.h:3: Squad::open is not in reset_state()"}));
}

}  // namespace
}  // namespace architecture
