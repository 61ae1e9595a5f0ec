/*
 * Turns a program's help text into a roff page in one pass over its lines. Each line is tested in
 * a fixed order (blank, usage, heading, option, plain text), and the first match decides what is
 * written. Three variables carry the state from line to line: the section being written, whether a
 * new paragraph is due, and whether text still belongs to an option. Help text goes through
 * escape() on its way out, except headings, which consist of letters only.
 */
#include "man_page.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace skins::desktop {

namespace {

// Roff-safe text: backslashes and hyphens escaped, no control character at a line's start.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // "\&" prints nothing but takes the first column, so ".bashrc" becomes "\&.bashrc" and is set
    // as text instead of being read as a roff request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::size_t indent(const std::string& s) {
    std::size_t n = s.find_first_not_of(' ');
    // A line of nothing but spaces counts as indented by its whole length.
    return n == std::string::npos ? s.size() : n;
}

// "Word:" alone, or the "Word: " that opens a paragraph; empty when the line is neither.
std::string heading(const std::string& line, std::string& rest) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || indent(line) != 0) return "";
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(line[i]))) return "";
    if (colon + 1 < line.size() && line[colon + 1] != ' ') return "";
    rest = trim(line.substr(colon + 1));
    std::string word = line.substr(0, colon);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// "--api-host URL" as bold option and italic value.
std::string option_term(const std::string& term) {
    std::string out;
    std::istringstream words(term);
    std::string w;
    while (words >> w) {
        if (!out.empty()) out += ' ';
        // Each word is judged by its own first character: "-o, --out FILE" gives two bold words
        // and an italic one. Reading w[0] is fine because >> yields no empty words.
        out += (w[0] == '-' ? "\\fB" : "\\fI") + escape(w) + "\\fR";
    }
    return out;
}

}  // namespace

std::string man_page(const std::string& help, const ManPageInfo& info) {
    std::vector<std::string> lines;
    {
        std::istringstream in(help);
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
    }
    std::string upper = info.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The empty third argument of .TH is the date, left blank.
    std::string out = ".TH " + upper + " " + info.section + " \"\" \"" + info.name + " " + info.version + "\" \"" +
                      info.manual + "\"\n";
    out += ".SH NAME\n" + escape(info.name) + " \\- " + escape(info.summary) + "\n";

    std::string section;  // the section being written
    bool new_paragraph = true;
    bool in_option = false;
    // Naming the current section again writes nothing, so its text runs on under one heading. A
    // fresh .SH already begins a paragraph, which is why the pending .PP is dropped.
    auto open_section = [&](const std::string& name) {
        if (section == name) return;
        out += ".SH " + name + "\n";
        section = name;
        new_paragraph = false;
        in_option = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string rest;
        if (trim(line).empty()) {
            new_paragraph = true;
            in_option = false;
            continue;
        }
        // Tested before heading(), which would also match "Usage: " and open a section called
        // USAGE.
        if (line.rfind("Usage: ", 0) == 0) {
            open_section("SYNOPSIS");
            std::string usage = trim(line.substr(7));
            std::size_t space = usage.find(' ');
            out += ".B " + escape(usage.substr(0, space)) + "\n";
            if (space != std::string::npos) out += escape(trim(usage.substr(space))) + "\n";
            continue;
        }
        // "Word: text" opens a section only at the start of a paragraph, since inside one it is
        // ordinary prose. "Word:" alone opens one anywhere.
        if (std::string h = heading(line, rest); !h.empty() && (new_paragraph || rest.empty())) {
            open_section(h);
            if (!rest.empty()) out += escape(rest) + "\n";
            continue;
        }
        std::size_t ind = indent(line);
        // line[2] exists: the line is not blank, so an indent of 2 means a character stands there.
        if (ind == 2 && line[2] == '-') {
            // The term ends at the first run of two spaces.
            std::string body = line.substr(2);
            std::size_t gap = body.find("  ");
            std::string term = gap == std::string::npos ? body : body.substr(0, gap);
            std::string text = gap == std::string::npos ? "" : trim(body.substr(gap));
            // Options that follow a heading of their own stay under it; the others are gathered
            // under OPTIONS.
            if (section == "SYNOPSIS" || section == "DESCRIPTION" || section.empty()) open_section("OPTIONS");
            out += ".TP\n" + option_term(trim(term)) + "\n";
            if (!text.empty()) out += escape(text) + "\n";
            in_option = true;
            new_paragraph = false;
            continue;
        }
        // Continuation lines of an option get no .PP, which would end the indented text begun by
        // .TP.
        if (!in_option) {
            if (section == "SYNOPSIS" || section.empty()) open_section("DESCRIPTION");
            if (new_paragraph) out += ".PP\n";
        }
        out += escape(trim(line)) + "\n";
        new_paragraph = false;
    }
    return out;
}

}  // namespace skins::desktop
