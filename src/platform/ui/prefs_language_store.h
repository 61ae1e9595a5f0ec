#pragma once
// The language choice kept in the preferences store under "Language".
//
//   auto store = std::make_shared<ui::PreferencesLanguageStore>(prefs);   // prefs outlives it
//   runtime.services().set(std::make_shared<ui::Localization>(store));

#include <string>

#include "platform/prefs/prefs.h"
#include "platform/ui/localization.h"

namespace platform::ui {

class PreferencesLanguageStore final : public LanguageStore {
public:
    explicit PreferencesLanguageStore(prefs::Preferences& prefs) : prefs_(&prefs) {}
    std::string get() const override { return prefs_->GetString("Language", ""); }
    Status set(const std::string& language) override { return prefs_->SetMany({{"Language", language}}); }

private:
    prefs::Preferences* prefs_;
};

}  // namespace platform::ui
