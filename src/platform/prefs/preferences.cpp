/*
 * Holds the parts of the preferences that need no database: the single-value setters, the
 * in-memory store and the choice of the file path. The setters go through the virtual SetMany, so
 * each store has one write path to get right. The path depends on the environment, which can be
 * passed in as a function.
 */
#include <cstdlib>
#include <string>

#include "platform/prefs/prefs.h"
#include "platform/prefs/value_map.h"

namespace platform::prefs {

Status Preferences::SetString(std::string_view key, std::string_view value) {
    return SetMany({Entry{std::string(key), std::string(value)}});
}

Status Preferences::SetInt(std::string_view key, int value) { return SetMany({Entry{std::string(key), value}}); }

std::string MemoryPreferences::GetString(std::string_view key, std::string_view default_value) const {
    return detail::get_string(values_, key, default_value);
}

int MemoryPreferences::GetInt(std::string_view key, int default_value) const {
    return detail::get_int(values_, key, default_value);
}

bool MemoryPreferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

Status MemoryPreferences::SetMany(const std::vector<Entry>& entries) {
    // Checked before the map is touched, so a forced failure leaves the values as they were.
    if (fail_writes_) return make_error(*fail_writes_);
    detail::apply(values_, entries);
    return ok_status();
}

Status MemoryPreferences::DeleteKey(std::string_view key) {
    if (fail_writes_) return make_error(*fail_writes_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return ok_status();
}

Result<std::string> default_preferences_path(std::string_view app_name) {
    return default_preferences_path(app_name, [](const char* name) -> const char* { return std::getenv(name); });
}

Result<std::string> default_preferences_path(std::string_view app_name,
                                             const std::function<const char*(const char*)>& getenv) {
    // The length 2 is given because a view made from the bare literal would end at the zero byte
    // and miss it.
    if (app_name.empty() || app_name == "." || app_name == ".." ||
        app_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return make_error("unusable application name for the preferences folder");
    auto set = [&](const char* name) -> std::string {
        const char* v = getenv(name);
        return v ? std::string(v) : std::string();
    };
    // Returned as it is, without the application folder, though the name must still be valid.
    if (std::string over = set("SKINS_PREFS_PATH"); !over.empty()) return over;
    std::string base = set("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as if unset.
    if (base.empty() || base.front() != '/') {
        // With XDG_CONFIG_HOME "cfg", HOME "/home/u" and name "skins", the result is
        // "/home/u/.config/skins/prefs.sqlite".
        std::string home = set("HOME");
        if (home.empty()) return make_error("no HOME and no XDG_CONFIG_HOME to put the preferences in");
        base = home + "/.config";
    }
    return base + "/" + std::string(app_name) + "/prefs.sqlite";
}

}  // namespace platform::prefs
