// The include arrows of docs/architecture.md hold over every #include of src/, app/ and
// server/; and the check itself catches a sibling include, an unknown folder and a file that
// is nowhere, naming the file and line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "include_rules.h"

namespace architecture {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
    const char* dir = std::getenv("SKINS_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string listed(const std::vector<Violation>& violations) {
    std::string out;
    for (const Violation& v : violations) out += v.file + ":" + std::to_string(v.line) + ": " + v.text + "\n";
    return out;
}

TEST(IncludeArrows, HoldOverTheWholeTree) {
    auto rules = read_rules(read(source_dir() / "docs" / "architecture.md"));
    ASSERT_TRUE(rules) << rules.error();
    auto violations = check_includes(source_dir(), {"src", "app", "server"}, *rules);
    EXPECT_TRUE(violations.empty()) << listed(violations);
}

// A small tree of its own, with the real table's shape.
class IncludeCheck : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("skins_include_check_" + std::to_string(getpid()));
        fs::remove_all(root);
        write("src/platform/core/log.h", "#pragma once\n");
        write("src/platform/ui/label.h", "#include \"platform/core/log.h\"\n");
        write("src/shell/api.h", "#include \"platform/ui/label.h\"\n");
        write("src/inventory/install.h", "#pragma once\n");
        write("src/squad/squad.h", "#pragma once\n");
        write("src/cases/numbers.h", "#pragma once\n");
        write("src/game/install.cpp", "#include \"squad/install.h\"\n#include \"cases/install.h\"\n");
        write("src/squad/install.h", "#pragma once\n");
        write("src/cases/install.h", "#pragma once\n");
        write("server/game.cpp", "#include \"server/game.h\"\n#include \"platform/core/log.h\"\n");
        write("server/game.h", "#pragma once\n");
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    std::vector<Violation> check() {
        auto rules = read_rules(
            "## What may include what\n\n| Folder | May include |\n|---|---|\n"
            "| `src/platform/*` | `src/platform/*` |\n| `src/shell` | `src/platform/*` |\n"
            "| `src/*` | `src/platform/*`, `src/shell` |\n| `src/cases` | `src/platform/*`, `src/shell`, `src/inventory` |\n"
            "| `src/game` | `src/platform/*`, `src/*/install.h` |\n| `server` | `src/platform/core` |\n\nafter\n");
        EXPECT_TRUE(rules) << rules.error();
        return rules ? check_includes(root, {"src", "app", "server"}, *rules) : std::vector<Violation>{};
    }
    fs::path root;
};

TEST_F(IncludeCheck, AllowsTheArrowsOfTheTable) { EXPECT_TRUE(check().empty()) << listed(check()); }

TEST_F(IncludeCheck, NamesTheFileAndLineOfEachForbiddenInclude) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected;  // the violation's start: file:line: what
    } const cases[] = {
        // a feature including a sibling it has no row for
        {"src/inventory/cell.cpp", "#include <string>\n\n#include \"squad/squad.h\"\n",
         "src/inventory/cell.cpp:3: includes src/squad/squad.h, which src/inventory may not include"},
        // the row of cases allows inventory, not squad
        {"src/cases/shop.cpp", "#include \"inventory/install.h\"\n#include \"squad/squad.h\"\n",
         "src/cases/shop.cpp:2: includes src/squad/squad.h"},
        // the platform never includes game code
        {"src/platform/ui/button.cpp", "#include \"shell/api.h\"\n", "src/platform/ui/button.cpp:1: includes src/shell/api.h"},
        // the shell never includes a feature
        {"src/shell/screens.cpp", "  #  include \"cases/numbers.h\"\n", "src/shell/screens.cpp:1: includes src/cases/numbers.h"},
        // game includes install headers only
        {"src/game/extra.cpp", "#include \"cases/numbers.h\"\n", "src/game/extra.cpp:1: includes src/cases/numbers.h"},
        // the server shares only the platform's core
        {"server/shop.cpp", "#include \"platform/ui/label.h\"\n", "server/shop.cpp:1: includes src/platform/ui/label.h"},
        // angle brackets do not hide a project header
        {"src/inventory/grid.cpp", "#include <squad/squad.h>\n", "src/inventory/grid.cpp:1: includes src/squad/squad.h"},
        // a folder with no row
        {"app/skins/main.cpp", "#include \"shell/api.h\"\n", "app/skins/main.cpp:1: no row of the table for the folder app/skins"},
        // an include that resolves nowhere
        {"src/squad/slot.cpp", "#include \"squad/slots.h\"\n", "src/squad/slot.cpp:1: includes \"squad/slots.h\", which is nowhere"},
    };
    for (const Case& c : cases) {
        write(c.file, c.text);
        auto violations = check();
        ASSERT_EQ(violations.size(), 1u) << c.file << "\n" << listed(violations);
        EXPECT_EQ(listed(violations).rfind(c.expected, 0), 0u) << listed(violations);
        fs::remove(root / c.file);
    }
}

TEST(IncludeRules, AMalformedOrMissingTableIsAnError) {
    EXPECT_FALSE(read_rules("# no table here\n"));
    EXPECT_FALSE(read_rules("| Folder | May include |\n|---|---|\n| `src/*` |\n"));
    auto rules = read_rules("| Folder | May include |\n|---|---|\n| `src/*` | `src/platform/*`, `src/shell` |\n");
    ASSERT_TRUE(rules) << rules.error();
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].allowed, (std::vector<std::string>{"src/platform/*", "src/shell"}));
}

}  // namespace
}  // namespace architecture
