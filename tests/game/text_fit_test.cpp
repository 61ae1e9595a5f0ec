// The texts of the cells at the longest values the game shows, measured with the real font
// in the boxes the templates give them: a price shows whole (shrunk to one line), a name or
// title stays inside its box and ends in "..." when it is cut.

#include <gtest/gtest.h>

#include <string>

#include "platform/render/scene_renderer.h"
#include "shell/fixture.h"

namespace {

using shell::testing::ShellTest;
namespace render = platform::render;
namespace ui = platform::ui;
using platform::SceneObject;

// The rouble amounts keep their digit groups together with no-break spaces, as the
// formatter writes them.
const std::string kNbsp = "\u00A0";
const std::string kLongestDollars = "$ 99,999.99";
const std::string kLongestRoubles = "9" + kNbsp + "249" + kNbsp + "999,08 RUB";
const std::string kSeenDollars = "$ 1,390.44";
const std::string kSeenRoubles = "128" + kNbsp + "615,70 RUB";
// 60 characters, the longest skin name.
const std::string kLongName = "[D1740A]StatTrak [-]AK-47 | Огненный змей (После полевых испытаний) X";
const std::string kLongRussianTitle = "Обмен: M4A1-S | Скоростной зверь (Закалённое в боях)";

class CellTextFit : public ShellTest {
protected:
    void SetUp() override {
        ScriptSession();
        StoredUser();
        Start();
        auto opened = render::FontSet::open();
        ASSERT_TRUE(opened) << opened.error();
        fonts = *opened;
    }

    render::LabelFit Measure(const std::string& tmpl, const std::string& path, const std::string& text) {
        auto made = runtime->instantiate(tmpl, harness->scene().root());
        EXPECT_TRUE(made) << tmpl << ": " << made.error();
        if (!made) return {};
        SceneObject* object = (*made)->find_child(path);
        auto* label = object ? object->get_component<ui::Label>() : nullptr;
        EXPECT_NE(label, nullptr) << tmpl << "/" << path;
        if (!label) return {};
        label->set_text(text);
        return render::measure_label(*label, *fonts);
    }

    std::shared_ptr<render::FontSet> fonts;
};

TEST_F(CellTextFit, PricesShowWholeInEveryPriceBadge) {
    struct Case {
        const char* tmpl;
        const char* path;
    } badges[] = {
        {"skin_item_filtered", "price"},  // the squad's skin picker
        {"skin_item", "price"},
        {"case_shop", "price"},
        {"real_case_shop", "price"},
        {"squad_list_add", "price"},
    };
    for (const auto& b : badges) {
        for (const std::string& text : {kSeenDollars, kSeenRoubles, kLongestDollars, kLongestRoubles}) {
            render::LabelFit fit = Measure(b.tmpl, b.path, text);
            EXPECT_TRUE(fit.fits) << b.tmpl << "/" << b.path << " \"" << text << "\": " << fit.width << "x" << fit.height
                                  << " in " << fit.box_width << "x" << fit.box_height << ", cut " << fit.cut;
            EXPECT_EQ(fit.lines, 1) << b.tmpl << "/" << b.path << " \"" << text << "\"";
        }
    }
}

TEST_F(CellTextFit, LongNamesStayInsideTheirBoxAndACutEndsInDots) {
    struct Case {
        const char* tmpl;
        const char* path;
        const std::string& text;
    } names[] = {
        {"skin_item", "rarityBg/title", kLongName},
        {"skin_item_filtered", "rarityBg/title", kLongName},
        {"skin_item_preview", "rarityBg/title", kLongName},
        {"withdrawal", "title", kLongName},
        {"withdrawal", "title", kLongRussianTitle},
        {"case_shop", "title", kLongName},
    };
    for (const auto& n : names) {
        render::LabelFit fit = Measure(n.tmpl, n.path, n.text);
        EXPECT_LE(fit.width, fit.box_width + 0.5f) << n.tmpl << "/" << n.path;
        EXPECT_LE(fit.height, fit.box_height + 0.5f) << n.tmpl << "/" << n.path;
        // Whole, or cut with the mark: measure_label says "fits" only for a whole text.
        EXPECT_TRUE(fit.fits || fit.cut) << n.tmpl << "/" << n.path;
    }
}

// The money the menu scene shows outside the cells, at the longest amounts in both currencies.
TEST_F(CellTextFit, MoneyOnTheScreensShowsWhole) {
    const std::string per_hour_ru = " каждый час";
    struct Case {
        const char* path;
        std::string text;
    } labels[] = {
        {"TopBar/Balance", kLongestDollars},
        {"TopBar/Balance", kLongestRoubles},
        {"Sections/Roulette/AmountLabel", kLongestRoubles},
        {"Sections/Squad/List/BufferStatus", kLongestRoubles + " / " + kLongestRoubles},
        {"Sections/Squad/List/PowerStatus", "+" + kLongestRoubles + per_hour_ru},
        {"Sections/Squad/Equipment/Slots/Rifle/info/price", kLongestRoubles},
        {"Sections/Shop/PreviewPart/OpenButton/Label", "Открыть за " + kLongestRoubles},
        {"Modals/UniversalSkinModal/price", kLongestRoubles},
    };
    for (const auto& c : labels) {
        SceneObject* object = At(c.path);
        auto* label = object ? object->get_component<ui::Label>() : nullptr;
        ASSERT_NE(label, nullptr) << c.path;
        label->set_text(c.text);
        render::LabelFit fit = render::measure_label(*label, *fonts);
        EXPECT_TRUE(fit.fits) << c.path << " \"" << c.text << "\": " << fit.width << "x" << fit.height << " in " << fit.box_width
                              << "x" << fit.box_height << " at " << fit.font_size << ", cut " << fit.cut;
    }
}

}  // namespace
