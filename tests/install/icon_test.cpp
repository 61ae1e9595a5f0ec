// The application icon: drawn inside its tile, clear outside, the same at every size.
#include <gtest/gtest.h>

#include "icon.h"

namespace skins::icon {
namespace {

int alpha(const platform::Texture& t, int x, int y) { return t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3]; }

TEST(Icon, OpaqueInsideTheTileClearInTheCornersAtEverySize) {
    for (int size : {16, 64, 200}) {
        SCOPED_TRACE(size);
        platform::Texture t = draw_icon(size);
        ASSERT_EQ(t.width, size);
        ASSERT_EQ(t.rgba.size(), static_cast<std::size_t>(size) * size * 4);
        // The tile's corners are rounded: the picture's corners are see-through.
        for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) EXPECT_EQ(alpha(t, x, y), 0);
        EXPECT_EQ(alpha(t, size / 2, size / 2), 255);
        EXPECT_EQ(alpha(t, size / 2, size / 10), 255);
        // Anti-aliased edges: some pixels are partly covered.
        int partial = 0;
        for (int x = 0; x < size; ++x) partial += alpha(t, x, size / 20) > 0 && alpha(t, x, size / 20) < 255;
        EXPECT_GT(partial, 0);
    }
    EXPECT_EQ(draw_icon(0).width, 0);
}

TEST(Icon, SvgHasTheSameShapes) {
    std::string svg = icon_svg();
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 512 512\""), std::string::npos);
    EXPECT_NE(svg.find("<rect "), std::string::npos);  // the tile
    EXPECT_NE(svg.find("stroke=\"#8847FF\""), std::string::npos);  // the rarity ring
    EXPECT_NE(svg.find("<polygon "), std::string::npos);  // the knife
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace skins::icon
