#pragma once
// Every mutable static of a game folder (a static data member, a static at namespace scope
// or in a function) is named in its folder's reset_state(): put back there, or named in a
// comment of it that says why it stays (wiring an install sets, a binding Unbind clears).

#include <filesystem>
#include <string>
#include <vector>

namespace architecture {

struct StaticVariable {
    std::string file;  // relative to the root
    int line = 0;
    std::string name;  // qualified by its class: "Main::loadStep"; a function's: "in a function: name"
};

// The statics declared in one source text (comments and strings skipped).
std::vector<StaticVariable> find_statics(const std::string& file, const std::string& text);

// The body of `void reset_state()` in the folder's sources ("" when it has none).
std::string reset_state_body(const std::filesystem::path& folder);

// For every folder of root/src but platform and game: each static the folder's
// reset_state does not name, as "file:line: Class::name is not in reset_state()".
std::vector<std::string> unreset_statics(const std::filesystem::path& root);

}  // namespace architecture
