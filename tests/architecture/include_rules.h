#pragma once
// The include arrows of docs/architecture.md, read from its table ("| Folder | May include |")
// and replayed over the #include lines of a source tree.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace architecture {

struct IncludeRule {
    std::string folder;                // "src/cases", "src/*", "app/*", "server"
    std::vector<std::string> allowed;  // folders or files: "src/platform/*", "src/*/install.h"
};

// The rows of the table in a markdown text; an error when there is no such table or a row
// is malformed.
platform::Result<std::vector<IncludeRule>> read_rules(const std::string& markdown);

// One include the rules do not allow: "src/cases/a.cpp:12: includes src/squad/squad.h, which
// src/cases may not include (it may include: ...)".
struct Violation {
    std::string file;  // relative to the root
    int line = 0;
    std::string text;
};

// Every #include of the .h/.cpp files under `folders` of `root` ("src", "app", "server"),
// resolved against the including file's folder, then root/src, then root, and judged by the
// most specific rule for the including file's folder. An include of a project file that
// resolves nowhere is a violation too (quoted ones only: <...> may be a system header).
std::vector<Violation> check_includes(const std::filesystem::path& root, const std::vector<std::string>& folders,
                                      const std::vector<IncludeRule>& rules);

}  // namespace architecture
