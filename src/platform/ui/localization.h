#pragma once
// Localized texts: a table of keys with one column per language, the current language,
// labels that show a key, and the list where the player picks the language.
//
// The table is CSV, first row the header "KEY,English,Русский" (the key column first, then
// one column per language, named as the player sees the language); fields may be quoted
// ("" inside quotes is one quote; quoted fields may span lines).
//
// The current language is kept by a LanguageStore; the app backs it with the preference
// "Language" (the name of the picked language, e.g. "Русский"). When the store holds no
// known language, the first language column is current.
//
//   auto loc = std::make_shared<ui::Localization>(store);
//   if (auto s = loc->load_csv(text); !s) log.warn("localization: {}", s.error());
//   runtime.services().set(loc);
//   loc->text("promo_entered");                 // in the current language
//   ui::set_language(runtime, "Русский");       // stores it, refreshes every LocalizedLabel
//
// A key missing from the table shows as the key itself; an empty cell falls back to the
// first language.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/scene/scene.h"
#include "platform/ui/controls.h"

namespace platform::ui {

class LanguageStore {
public:
    virtual ~LanguageStore() = default;
    virtual std::string get() const = 0;          // "" when nothing is stored
    virtual Status set(const std::string& language) = 0;
};

// For tests and for a runtime without preferences.
class MemoryLanguageStore final : public LanguageStore {
public:
    std::string get() const override { return value_; }
    Status set(const std::string& language) override { value_ = language; return ok_status(); }

private:
    std::string value_;
};

class Localization {
public:
    explicit Localization(std::shared_ptr<LanguageStore> store);

    // Replaces the table. An error (and the old table kept) for malformed CSV or a header
    // with no language column.
    Status load_csv(std::string_view csv);
    Status load_file(const std::string& path);

    const std::vector<std::string>& languages() const { return languages_; }
    std::string language() const;
    // Stores a known language; an error (nothing stored) for a name not in the table or a
    // store that fails.
    Status set_language(const std::string& language);
    std::string text(std::string_view key) const;
    bool has(std::string_view key) const;

private:
    std::shared_ptr<LanguageStore> store_;
    std::vector<std::string> languages_;
    std::map<std::string, std::vector<std::string>, std::less<>> rows_;
};

// The runtime's localization service (install() puts an empty one with a memory store
// when the app has set none).
Localization* localization(Runtime& runtime);
// Stores the language and refreshes every LocalizedLabel and LanguageList of the current scene.
Status set_language(Runtime& runtime, const std::string& language);

// Shows its key's text on the Label of its object; refreshed when created, when activated
// and when the language changes.
class LocalizedLabel : public Component {
public:
    const std::string& key() const { return key_; }
    void set_key(std::string key);
    void refresh();

    void on_created() override { refresh(); }
    void on_activated() override { refresh(); }

private:
    std::string key_;
};

// A popup list of the table's languages showing the current one; picking one stores it
// (the preference "Language") and refreshes the localized labels.
class LanguageList : public PopupList {
public:
    void on_created() override;
    // Shows the current language without raising the change notification.
    void show_current();
};

}  // namespace platform::ui
