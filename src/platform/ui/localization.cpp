/*
 * Turns CSV text into a table of translations, answers lookups in the current language and pushes
 * a language change out to the scene. Loading swaps in a new table only after the whole text has
 * parsed. The current language is not cached here: each lookup asks the store and checks the
 * answer against the loaded columns. The free set_language() stores the choice first, then
 * refreshes the labels and lists of the current scene; a pick in a LanguageList arrives there
 * through its change handler.
 */
#include "platform/ui/localization.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/ui/geometry.h"
#include "platform/ui/label.h"

namespace platform::ui {

namespace {

// RFC 4180 style: commas, quoted fields with "" for a quote, quoted line breaks.
Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
    // A byte order mark left in place would count as the start of the first field, so a quote
    // opening that field would be read as plain text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // field_started makes a quote special only at the start of a field: 5" pipe keeps its quote.
    bool quoted = false, field_started = false;
    int line = 1, quote_line = 0;
    auto end_field = [&] {
        row.push_back(std::move(field));
        field.clear();
        field_started = false;
    };
    auto end_row = [&] {
        end_field();
        // An empty line parses as one empty field and is dropped, while a line holding just a
        // comma has two fields and stays.
        bool blank = row.size() == 1 && row[0].empty();
        if (!blank) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote is consumed as a pair, so "say ""hi""" reads as say "hi".
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Breaks inside quotes count too, which keeps the line number right in a later
                // unterminated quote error.
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == '"' && !field_started) {
            quoted = true;
            field_started = true;
            quote_line = line;
        } else if (c == ',') {
            end_field();
        } else if (c == '\n') {
            end_row();
            ++line;
        } else if (c == '\r') {
            // part of a CRLF line end
        } else {
            field += c;
            field_started = true;
        }
    }
    if (quoted) return make_error("unterminated quote starting on line " + std::to_string(quote_line));
    // Completes a last line that has no line break. After "a," no field has started, but the
    // non-empty row still gets its empty last field.
    if (field_started || !row.empty()) end_row();
    return rows;
}

}  // namespace

Localization::Localization(std::shared_ptr<LanguageStore> store) : store_(std::move(store)) {
    if (!store_) store_ = std::make_shared<MemoryLanguageStore>();
}

Status Localization::load_csv(std::string_view csv) {
    auto rows = parse_csv(csv);
    if (!rows) return Error{rows.error()};
    if (rows->empty() || rows->front().size() < 2) return make_error("the header names no language column");
    std::vector<std::string> languages(rows->front().begin() + 1, rows->front().end());
    std::map<std::string, std::vector<std::string>, std::less<>> table;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        auto& row = (*rows)[r];
        if (row.empty() || row[0].empty()) continue;
        std::vector<std::string> values(row.begin() + 1, row.end());
        // Short rows are padded and extra cells dropped, so values[i] belongs to languages[i].
        // With two languages, "quit,Exit" becomes {"Exit", ""}.
        values.resize(languages.size());
        table.emplace(row[0], std::move(values));  // the first row of a key wins
    }
    languages_ = std::move(languages);
    rows_ = std::move(table);
    return ok_status();
}

Status Localization::load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    auto s = load_csv(text.str());
    if (!s) return make_error(path + ": " + s.error());
    return s;
}

std::string Localization::language() const {
    std::string stored = store_->get();
    // A stored name the table lacks is passed over, not erased, so it becomes current again if a
    // later table has that column.
    if (std::find(languages_.begin(), languages_.end(), stored) != languages_.end()) return stored;
    return languages_.empty() ? std::string() : languages_.front();
}

Status Localization::set_language(const std::string& language) {
    if (std::find(languages_.begin(), languages_.end(), language) == languages_.end())
        return make_error("unknown language \"" + language + "\"");
    return store_->set(language);
}

bool Localization::has(std::string_view key) const { return rows_.find(key) != rows_.end(); }

// With columns English and Русский and the row {"Exit", ""}, Русский finds index 1 empty and
// returns "Exit". If the first cell is empty as well, the key itself is returned.
std::string Localization::text(std::string_view key) const {
    auto row = rows_.find(key);
    if (row == rows_.end()) return std::string(key);
    std::string lang = language();
    auto at = std::find(languages_.begin(), languages_.end(), lang);
    std::size_t index = at == languages_.end() ? 0 : std::size_t(at - languages_.begin());
    const auto& values = row->second;
    if (index < values.size() && !values[index].empty()) return values[index];
    if (!values.empty() && !values[0].empty()) return values[0];
    return std::string(key);
}

Localization* localization(Runtime& runtime) { return runtime.services().get<Localization>(); }

Status set_language(Runtime& runtime, const std::string& language) {
    Localization* loc = localization(runtime);
    if (!loc) return make_error("no localization service");
    auto stored = loc->set_language(language);
    // When storing fails, nothing is refreshed and the scene keeps its texts.
    if (!stored) return stored;
    if (Scene* scene = runtime.scene()) {
        // Collected first and refreshed after the walk, so set_text() and set_items() do not run
        // while the scene's components are being iterated.
        std::vector<LocalizedLabel*> labels;
        std::vector<LanguageList*> lists;
        scene->visit([&](SceneObject& o) {
            for (const auto& c : o.components()) {
                if (auto* l = dynamic_cast<LocalizedLabel*>(c.get())) labels.push_back(l);
                if (auto* l = dynamic_cast<LanguageList*>(c.get())) lists.push_back(l);
            }
        });
        for (auto* l : labels) l->refresh();
        for (auto* l : lists) l->show_current();
    }
    return ok_status();
}

void LocalizedLabel::set_key(std::string key) {
    key_ = std::move(key);
    refresh();
}

void LocalizedLabel::refresh() {
    // Without a key the label's own text stays, which matters because on_created() may run before
    // set_key().
    if (key_.empty()) return;
    Label* label = find_component<Label>(object());
    Localization* loc = localization(runtime());
    if (label && loc) label->set_text(loc->text(key_));
}

void LanguageList::show_current() {
    Localization* loc = localization(runtime());
    if (!loc) return;
    set_items(loc->languages());
    // set_language() calls this on every list, including the one just picked from; raising the
    // change notification here would lead back into set_language().
    set_initial_value(loc->language());
}

void LanguageList::on_created() {
    show_current();
    // Added after the first show_current(), so filling the list cannot reach it. A failed store is
    // logged only.
    on_change.push_back([](PopupList& list) {
        Runtime& rt = list.runtime();
        if (auto s = set_language(rt, list.value()); !s) rt.log().warn("language list: {}", s.error());
    });
}

}  // namespace platform::ui
