/*
 * Finds mutable static variables in C++ source and reports those that a folder's reset_state()
 * does not name. unreset_statics() drives the check: for each folder it fetches the text of that
 * function with reset_state_body(), runs find_statics() over the headers and sources, and looks
 * for each name in the text. The scan is no full parser; it tracks braces, semicolons and a stack
 * of scopes. It relies on code_only() first blanking comments and literals without moving a
 * character, so that lines and offsets still fit the original text.
 */
#include "statics_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace architecture {

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Comments, string and character literals become spaces (newlines kept, so lines still count).
std::string code_only(const std::string& text) {
    // Characters are overwritten one for one, so an offset in the result is the same offset in the
    // input, which reset_state_body() depends on. The quotes themselves stay: f("a{b") becomes f("
    // "), and the brace inside no longer counts.
    std::string out = text;
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
            case Code:
                if (c == '/' && next == '/') state = Line, out[i] = ' ';
                else if (c == '/' && next == '*') state = Block, out[i] = ' ';
                else if (c == '"') state = Str;
                else if (c == '\'') state = Chr;
                break;
            case Line:
                if (c == '\n') state = Code;
                else out[i] = ' ';
                break;
            case Block:
                if (c == '*' && next == '/') out[i] = out[i + 1] = ' ', ++i, state = Code;
                else if (c != '\n') out[i] = ' ';
                break;
            case Str:
            case Chr:
                // An escape blanks two characters at once, so that an escaped quote does not end
                // the literal.
                if (c == '\\') out[i] = ' ', out[i + 1] = (out[i + 1] == '\n' ? '\n' : ' '), ++i;
                else if (c == (state == Str ? '"' : '\'')) state = Code;
                else if (c != '\n') out[i] = ' ';
                break;
        }
    }
    return out;
}

// Arguments would mislead the checks that follow: a comma in them would split a declaration, and
// const or a parenthesis would make a variable look constant or like a function. Nesting is
// counted, so std::map<int, std::vector<int>> m becomes std::map m.
std::string without_template_arguments(const std::string& s) {
    std::string out;
    int depth = 0;
    for (char c : s) {
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

// One open brace. Block stands for whatever is neither a namespace nor a class: function bodies,
// nested blocks and enums.
struct Scope {
    enum Kind { Namespace, Class, Block } kind;
    std::string name;
};

}  // namespace

// Gathers characters into statement until a semicolon or brace shows what they were. A semicolon
// hands them to take(), an opening brace makes them the head of a new scope, and a closing brace
// drops them and leaves the scope. A variable is reported with the line its declaration starts on.
std::vector<StaticVariable> find_statics(const std::string& file, const std::string& text) {
    static const std::regex label(R"(^\s*(public|private|protected)\s*:)");
    static const std::regex label_only(R"(\s*(public|private|protected)\s*:)");
    static const std::regex type_head(R"(\b(class|struct|union)\s+(\w+)[^()]*$)");
    static const std::regex namespace_head(R"(\bnamespace\b)");
    static const std::regex enum_head(R"(\benum\b)");
    static const std::regex static_head(R"(^\s*static\s+(.*)$)");
    static const std::regex not_state(R"(\b(const|constexpr)\b)");
    const std::string code = code_only(text);
    std::vector<StaticVariable> out;
    std::vector<Scope> scopes;
    std::string statement;
    int line = 1, statement_line = 1;
    // Joins the names of all enclosing classes, outermost first, as in Outer::Inner. Namespaces
    // and blocks add nothing, so the result is empty outside a class.
    auto innermost_class = [&]() -> std::string {
        std::string name;
        for (const Scope& s : scopes)
            if (s.kind == Scope::Class) name += (name.empty() ? "" : "::") + s.name;
        return name;
    };
    auto take = [&](std::string decl) {
        decl = std::regex_replace(decl, label, "");
        std::smatch m;
        // A declaration counts only when static is its first word, after any access label.
        if (!std::regex_search(decl, m, static_head)) return;
        std::string rest = without_template_arguments(m[1]);
        if (std::regex_search(rest, not_state)) return;
        if (rest.find('(') != std::string::npos) return;  // a function
        // The declarators: "inline Sound a, b" or "int x = 3"; each one's last word is a name.
        std::stringstream parts(rest);
        for (std::string part; std::getline(parts, part, ',');) {
            // The initializer is cut off before the last word is taken: "inline Sound a, b = 2"
            // splits into "inline Sound a" and " b = 2", which give a and b. An array's brackets
            // are allowed after the name.
            part = part.substr(0, part.find('='));
            std::smatch w;
            static const std::regex last_word(R"((\w+)\s*(\[[^\]]*\])?\s*$)");
            if (!std::regex_search(part, w, last_word)) continue;
            std::string where = innermost_class();
            // Only the innermost scope decides: a static in a method body is reported as in a
            // function, although a class encloses it. unreset_statics() recognizes that prefix, so
            // the two texts must stay the same.
            bool in_block = !scopes.empty() && scopes.back().kind == Scope::Block;
            std::string name = in_block ? "in a function: " + w[1].str() : (where.empty() ? "" : where + "::") + w[1].str();
            out.push_back({file, statement_line, name});
        }
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '\n') ++line;
        // Set while the statement is still blank, so it holds the line of the first character that
        // is not a space, even when the declaration runs over several lines.
        if (statement.find_first_not_of(" \t\n") == std::string::npos && !std::isspace(static_cast<unsigned char>(c)))
            statement_line = line;
        if (c == ';') {
            take(statement);
            statement.clear();
        } else if (c == '{') {
            std::smatch m;
            static const std::regex starts_static(R"(^\s*static\b)");
            // Tells a braced initializer from the body of a static function, which has a
            // parenthesis, and from a type definition. For static int a[] = {1, 2}; the braces are
            // skipped and the statement is kept, so the semicolon still reports a, and the comma
            // inside splits nothing.
            const bool is_static_data = std::regex_search(statement, starts_static) &&
                                        without_template_arguments(statement).find('(') == std::string::npos &&
                                        !std::regex_search(statement, type_head);
            if (is_static_data) {
                // A brace initializer: skip it, the declaration goes on to its ';'.
                int depth = 0;
                for (; i < code.size(); ++i) {
                    if (code[i] == '\n') ++line;
                    if (code[i] == '{') ++depth;
                    if (code[i] == '}' && --depth == 0) break;
                }
                continue;
            }
            // The order of the tests matters: enum class Color also matches type_head and would be
            // taken for a class if enum were not tried first. Template arguments are removed so
            // that template <class T> before a function does not look like a class.
            const std::string head = without_template_arguments(statement);
            if (std::regex_search(statement, namespace_head)) scopes.push_back({Scope::Namespace, ""});
            else if (std::regex_search(head, enum_head)) scopes.push_back({Scope::Block, ""});
            else if (std::regex_search(head, m, type_head)) scopes.push_back({Scope::Class, m[2]});
            else scopes.push_back({Scope::Block, ""});
            statement.clear();
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            statement.clear();
        } else if (c == ':' && std::regex_match(statement + ':', label_only)) {
            statement.clear();  // "public:" and the like
        } else if (c == '#' && statement.find_first_not_of(" \t\n") == std::string::npos) {
            while (i < code.size() && code[i] != '\n') ++i;  // a preprocessor line
            // The loop above stops on the newline and the for loop steps over it, so the line is
            // counted here.
            ++line;
        } else {
            statement += c;
        }
    }
    return out;
}

// Returns the text of the first definition found in the folder's .cpp files, in sorted order,
// through its closing brace. An empty result therefore means there is no definition, since even an
// empty body gives "}".
std::string reset_state_body(const fs::path& folder) {
    static const std::regex head(R"(\bvoid\s+reset_state\s*\(\s*\)\s*\{)");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".cpp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string text = read(file);
        std::smatch m;
        if (!std::regex_search(text, m, head)) continue;
        std::size_t start = m.position(0) + m.length(0), i = start;
        const std::string code = code_only(text);  // braces counted in code, the text kept with its comments
        // Starts at depth 1 because the head's match already took the opening brace; the loop ends
        // just past the brace that brings it back to 0.
        for (int depth = 1; i < code.size() && depth > 0; ++i) {
            if (code[i] == '{') ++depth;
            if (code[i] == '}') --depth;
        }
        return text.substr(start, i - start);
    }
    return "";
}

// Covers each folder directly under src except platform and game, subfolders included. An empty
// result means each static found there is named in its folder's reset_state().
std::vector<std::string> unreset_statics(const fs::path& root) {
    std::vector<std::string> out;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root / "src"))
        if (entry.is_directory() && entry.path().filename() != "platform" && entry.path().filename() != "game")
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        const std::string body = reset_state_body(folder);
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string relative = file.lexically_relative(root).generic_string();
            for (const StaticVariable& s : find_statics(relative, read(file))) {
                if (s.name.rfind("in a function: ", 0) == 0) {
                    out.push_back(relative + ":" + std::to_string(s.line) + ": a static " + s.name +
                                  " cannot be put back by reset_state(): make it a member static");
                    continue;
                }
                // Named with its class, as reset_state writes it ("Main::loadStep"); the
                // innermost class is enough for a nested one.
                std::string name = s.name;
                // Keeps the last class and the variable: Outer::Inner::count becomes Inner::count,
                // while Main::loadStep has a single "::" and stays whole.
                if (auto last = name.rfind("::"); last != std::string::npos)
                    if (auto before = name.rfind("::", last - 1); before != std::string::npos) name = name.substr(before + 2);
                // The character before the name may be neither part of a word nor a colon, so a
                // plain count is not satisfied by recount or Other::count. The word boundary at
                // the end likewise rules out counter.
                const std::regex named("(^|[^\\w:])" + name + "\\b");
                if (std::regex_search(body, named)) continue;
                out.push_back(relative + ":" + std::to_string(s.line) + ": " + s.name + " is not in reset_state()" +
                              (body.empty() ? " (the folder has none)" : ""));
            }
        }
    }
    return out;
}

}  // namespace architecture
