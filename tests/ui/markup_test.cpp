#include <gtest/gtest.h>

#include "platform/ui/label.h"

namespace platform::ui {
namespace {

Color rgb(int r, int g, int b) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

TEST(Markup, ParsesColourRunsAndLiteralBrackets) {
    struct Case {
        const char* text;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"", {}},
        {"AK-47", {{"AK-47", std::nullopt}}},
        {"[D1740A]StatTrak [-]AK-47", {{"StatTrak ", rgb(0xD1, 0x74, 0x0A)}, {"AK-47", std::nullopt}}},
        {"[ffdc00]Souvenir [-]", {{"Souvenir ", rgb(0xFF, 0xDC, 0x00)}}},
        // "[-]" goes back to the colour before, not to the default
        {"[FF0000]a[00FF00]b[-]c[-]d",
         {{"a", rgb(255, 0, 0)}, {"b", rgb(0, 255, 0)}, {"c", rgb(255, 0, 0)}, {"d", std::nullopt}}},
        // a stray "[-]" at the outermost level is consumed
        {"x[-]y", {{"xy", std::nullopt}}},
        // brackets that are not markup stay as text
        {"[12345]", {{"[12345]", std::nullopt}}},
        {"[GGGGGG]x", {{"[GGGGGG]x", std::nullopt}}},
        {"[D1740AFF]x", {{"[D1740AFF]x", std::nullopt}}},
        {"[D1740A", {{"[D1740A", std::nullopt}}},
        {"a [b] c", {{"a [b] c", std::nullopt}}},
        {"[--]", {{"[--]", std::nullopt}}},
        // an empty colour run leaves no run behind
        {"[FF0000][-]ok", {{"ok", std::nullopt}}},
        {"Сувенирный [FFDC00]★[-]", {{"Сувенирный ", std::nullopt}, {"★", rgb(0xFF, 0xDC, 0)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_markup(c.text), c.runs) << c.text;
    }
}

TEST(Markup, LabelKeepsRawTextAndGivesPlainText) {
    Label label;
    label.set_text("[D1740A]StatTrak [-]AWP | Asiimov");
    EXPECT_EQ(label.text(), "[D1740A]StatTrak [-]AWP | Asiimov");
    EXPECT_EQ(label.plain_text(), "StatTrak AWP | Asiimov");
    ASSERT_EQ(label.runs().size(), 2u);
    EXPECT_EQ(label.runs()[0].color, rgb(0xD1, 0x74, 0x0A));
}

// Ten units per UTF-8 character.
class FixedMetrics : public TextMetrics {
public:
    float line_width(std::string_view text, int) const override {
        float n = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) n += 10;
        return n;
    }
    float line_height(int) const override { return 20; }
};

TEST(Markup, EllipsisCutsWholeCharactersAndKeepsColours) {
    FixedMetrics m;
    auto runs = parse_markup("[FF0000]Нож [-]Bayonet");  // 11 characters, 110 units
    EXPECT_EQ(ellipsize(runs, 110, 24, m), runs);       // fits: untouched
    auto cut = ellipsize(runs, 80, 24, m);               // 5 characters + "..."
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], (TextRun{"Нож ", rgb(255, 0, 0)}));
    EXPECT_EQ(cut[1], (TextRun{"B...", std::nullopt}));
    auto early = ellipsize(runs, 50, 24, m);  // cut inside the coloured run
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0], (TextRun{"Но...", rgb(255, 0, 0)}));
}

}  // namespace
}  // namespace platform::ui
