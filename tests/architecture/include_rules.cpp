/*
 * Turns a markdown table into rules and judges the includes of a source tree by them. read_rules()
 * makes one rule per row, in row order. check_includes() reduces a file's path to its folder with
 * unit_of(), picks the rule for it with rule_for(), resolves each include to a real file and asks
 * allows() whether an entry covers it. Paths are compared segment by segment, relative to the
 * root, with * standing for one whole segment. Violations come out by folder in the order given,
 * then by file and line.
 */
#include "include_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace architecture {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::stringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// Backticks go too, since the table writes its folders as code. Text with nothing else in it
// becomes empty: the first erase clears it, and npos + 1 wraps to 0 in the second.
std::string trim(std::string s) {
    const char* space = " \t`";
    s.erase(0, s.find_first_not_of(space));
    s.erase(s.find_last_not_of(space) + 1);
    return s;
}

bool segment_matches(const std::string& pattern, const std::string& name) { return pattern == "*" || pattern == name; }

// The folder a file belongs to, as the rules name folders: src/platform/<part>, src/<folder>,
// app/<folder>, server (subfolders belong to their folder).
std::string unit_of(const std::string& relative) {
    auto parts = segments(relative);
    parts.pop_back();  // the file name
    // The depth is how many leading folders name the unit: src/platform/ui/button.cpp gives
    // src/platform/ui, src/cases/deep/a.cpp gives src/cases, and server/db/x.cpp gives server. A
    // file higher up than that keeps the folders it has.
    std::size_t depth = 1;
    if (!parts.empty() && (parts[0] == "src" || parts[0] == "app")) depth = 2;
    if (parts.size() >= 2 && parts[0] == "src" && parts[1] == "platform") depth = 3;
    if (parts.size() > depth) parts.resize(depth);
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

const IncludeRule* rule_for(const std::string& unit, const std::vector<IncludeRule>& rules) {
    const auto unit_parts = segments(unit);
    const IncludeRule* best = nullptr;
    long best_stars = 0;
    for (const IncludeRule& r : rules) {
        auto parts = segments(r.folder);
        if (parts.size() != unit_parts.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < parts.size() && match; ++i) match = segment_matches(parts[i], unit_parts[i]);
        if (!match) continue;
        long stars = std::count(parts.begin(), parts.end(), "*");
        if (!best || stars < best_stars) {
            best = &r;
            best_stars = stars;
        }
    }
    return best;
}

// An entry names a folder (the file is below it) or the file itself.
bool allows(const std::string& entry, const std::string& included) {
    auto e = segments(entry);
    auto f = segments(included);
    if (e.size() > f.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (!segment_matches(e[i], f[i])) return false;
    return true;
}

std::string relative_to(const fs::path& root, const fs::path& p) {
    // Both sides are made canonical so that links and ".." drop out. Otherwise
    // src/inventory/../squad/squad.h would be taken for a file of src/inventory.
    return fs::weakly_canonical(p).lexically_relative(fs::weakly_canonical(root)).generic_string();
}

}  // namespace

platform::Result<std::vector<IncludeRule>> read_rules(const std::string& markdown) {
    std::stringstream in(markdown);
    std::vector<IncludeRule> rules;
    bool in_table = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts from the top of the text, not of the table, so that an error names the line in
        // the document.
        ++number;
        if (!in_table) {
            if (line.rfind("| Folder | May include |", 0) == 0) in_table = true;
            continue;
        }
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> columns;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) columns.push_back(trim(cell));
        while (!columns.empty() && columns.back().empty()) columns.pop_back();
        // Empty cells at the end were dropped above, so a row with an empty second cell has one
        // column left and is an error.
        if (columns.size() != 2 || columns[0].empty())
            return platform::make_error("line " + std::to_string(number) + ": a row is | folder | allowed, ... |");
        IncludeRule rule{columns[0], {}};
        std::stringstream list(columns[1]);
        for (std::string item; std::getline(list, item, ',');)
            if (auto t = trim(item); !t.empty()) rule.allowed.push_back(t);
        rules.push_back(std::move(rule));
    }
    if (rules.empty()) return platform::make_error("no table \"| Folder | May include |\"");
    return rules;
}

std::vector<Violation> check_includes(const fs::path& root, const std::vector<std::string>& folders,
                                      const std::vector<IncludeRule>& rules) {
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Violation> out;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
        }
        // Directory iteration has no set order; sorting keeps the report the same from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string relative = relative_to(root, file);
            const std::string unit = unit_of(relative);
            const IncludeRule* rule = rule_for(unit, rules);
            std::ifstream in(file);
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, include_line)) continue;
                const bool quoted = m[1] == "\"";
                const std::string name = m[2];
                // The first existing file wins. An include in angle brackets skips the including
                // file's own folder, but can still resolve to a project header and is then judged
                // like a quoted one.
                std::vector<fs::path> candidates = {root / "src" / name, root / name};
                if (quoted) candidates.insert(candidates.begin(), file.parent_path() / name);
                std::string included;
                for (const fs::path& c : candidates)
                    if (fs::is_regular_file(c)) {
                        included = relative_to(root, c);
                        break;
                    }
                if (included.empty()) {
                    if (quoted) out.push_back({relative, number, "includes \"" + name + "\", which is nowhere in the tree"});
                    continue;
                }
                // Includes within one unit pass before the rule is looked at, so a folder without
                // a row is reported only when it reaches outside itself.
                if (unit_of(included) == unit) continue;
                if (!rule) {
                    out.push_back({relative, number, "no row of the table for the folder " + unit});
                    continue;
                }
                bool ok = false;
                for (const std::string& entry : rule->allowed) ok = ok || allows(entry, included);
                if (ok) continue;
                std::string list;
                for (const std::string& entry : rule->allowed) list += (list.empty() ? "" : ", ") + entry;
                out.push_back({relative, number,
                               "includes " + included + ", which " + unit + " may not include (row " + rule->folder +
                                   ": " + list + ")"});
            }
        }
    }
    return out;
}

}  // namespace architecture
