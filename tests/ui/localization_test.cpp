/*
 * Checks a translation table from CSV parsing to relabelling. The fixture puts one Localization
 * over in-memory preferences and registers it with the runtime, so direct lookups, LocalizedLabel,
 * LanguageList and the free set_language all work on the same table and stored name. That name
 * selects the column; a missing or unknown one falls back to the first language.
 */
#include "platform/prefs/prefs.h"
#include "platform/ui/prefs_language_store.h"
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// Packs awkward CSV forms into one table: a UTF-8 byte order mark, CRLF line ends, doubled quotes,
// a comma and a line break inside quoted cells, an empty last cell and a blank final line.
constexpr const char* kTable =
    "\xEF\xBB\xBFKEY,English,Русский\r\n"
    "promo_entered,Code entered,Код введён\r\n"
    "greeting,\"Hello, \"\"player\"\"\",\"Привет,\nигрок\"\r\n"
    "only_english,Settings,\r\n"
    "\r\n";

class LocalizationTest : public UiTest {
protected:
    LocalizationTest() {
        loc = std::make_shared<Localization>(std::make_shared<PreferencesLanguageStore>(prefs));
        EXPECT_TRUE(loc->load_csv(kTable).ok());
        runtime->services().set(loc);
    }
    prefs::MemoryPreferences prefs;
    std::shared_ptr<Localization> loc;
};

TEST_F(LocalizationTest, ReadsTheTableInTheStoredLanguage) {
    EXPECT_EQ(loc->languages(), (std::vector<std::string>{"English", "Русский"}));
    EXPECT_EQ(loc->language(), "English");  // nothing stored
    EXPECT_EQ(loc->text("greeting"), "Hello, \"player\"");
    // Written straight to the preferences with no reload after it, so a lookup has to consult the
    // stored name at the time of the call.
    ASSERT_TRUE(prefs.SetString("Language", "Русский").ok());
    EXPECT_EQ(loc->text("greeting"), "Привет,\nигрок");
    EXPECT_EQ(loc->text("promo_entered"), "Код введён");
    EXPECT_EQ(loc->text("only_english"), "Settings");  // empty cell: first language
    EXPECT_EQ(loc->text("no_such_key"), "no_such_key");
    ASSERT_TRUE(prefs.SetString("Language", "Deutsch").ok());
    EXPECT_EQ(loc->language(), "English");
}

TEST_F(LocalizationTest, MalformedTableKeepsTheOldOne) {
    // One text leaves a quote open, the other has a key column but no language.
    EXPECT_FALSE(loc->load_csv("KEY,English\nk,\"open").ok());
    EXPECT_FALSE(loc->load_csv("KEY\nk\n").ok());
    EXPECT_EQ(loc->text("promo_entered"), "Code entered");
}

TEST_F(LocalizationTest, PickingALanguageStoresItsNameAndRelabels) {
    SceneObject& caption = make("enterLabel");
    auto& label = caption.add_component<Label>();
    auto& localized = caption.add_component<LocalizedLabel>();
    localized.set_key("promo_entered");
    EXPECT_EQ(label.text(), "Code entered");

    auto& list = make("language").add_component<LanguageList>();
    EXPECT_EQ(list.items(), (std::vector<std::string>{"English", "Русский"}));
    EXPECT_EQ(list.value(), "English");
    list.pick(1);
    EXPECT_EQ(prefs.GetString("Language", ""), "Русский");
    EXPECT_EQ(label.text(), "Код введён");

    EXPECT_FALSE(set_language(*runtime, "Klingon").ok());
    EXPECT_EQ(prefs.GetString("Language", ""), "Русский");

    ASSERT_TRUE(set_language(*runtime, "English").ok());
    EXPECT_EQ(label.text(), "Code entered");
    EXPECT_EQ(list.value(), "English");
}

TEST_F(LocalizationTest, FailingStoreIsReported) {
    prefs.fail_writes("disk full");
    auto s = loc->set_language("Русский");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(loc->language(), "English");
}

}  // namespace
}  // namespace platform::ui::testing
