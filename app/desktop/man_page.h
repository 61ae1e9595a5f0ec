#pragma once
// A manual page in roff, written from a program's --help text, so the two cannot drift apart.
//
// The help text's shape: "Usage: NAME ARGS" first; paragraphs separated by blank lines; option
// lines indented two spaces ("  --name VALUE   what it does"), with their continuation lines
// indented further; a line "Word:" alone starts a section ("Options:"), and a paragraph
// beginning "Word: " starts a section holding that paragraph ("Environment: ...").

#include <string>

namespace skins::desktop {

struct ManPageInfo {
    std::string name;     // "skins"
    std::string section;  // "6"
    std::string version;  // "0.1.0"
    std::string summary;  // the NAME line's text after the dash
    std::string manual;   // the title of the manual the page belongs to
};

std::string man_page(const std::string& help, const ManPageInfo& info);

}  // namespace skins::desktop
