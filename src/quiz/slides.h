#pragma once
// Slide batches and the filling of one slide.
//
// Batches of six skins come from the server by identifier, in the shuffled order of
// Main::allSlidesRandom. Consecutive batches overlap by one slide (the down slide of the last
// couple of a batch is the top slide of the first couple of the next), and the next batch is
// asked for one couple ahead. Each slide object fills itself from a record of the current
// batch and compares its price with the slide filled before it; the guess is judged against
// that comparison (Main::newSlideHasBiggerNum, Main::newSlideHasEqualNum).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/core/texture.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"

namespace platform::ui { class Label; }

namespace quiz {

using Skin = shell::Inventory::InventoryItemSkin;

class LoadNextSlides {
public:
    // The current batch, in the order the server listed it. Replaced only by a usable answer.
    static inline std::vector<Skin> skinsItems;

    enum class Outcome {
        Loaded,       // a new batch is current
        NoFullBatch,  // fewer than six identifiers left: the win menu was asked for
        Failed,       // no answer, or one that is not six readable records: the batch is kept
    };

    // Requests the next batch (or shows the win menu when no full batch is left).
    static platform::Task<Outcome> LoadNext();
    // The same, for callers that do not look at the outcome (the prefetch).
    static platform::Task<void> Prefetch();
    // True while a batch request is in flight.
    static bool Loading() { return loading_ > 0; }

    // A batch answer as the quiz can use it: six records, each with a price that reads as a
    // number. Anything else is an error (the request counts as failed).
    static platform::Result<std::vector<Skin>> DecodeBatch(std::string_view body);
    // The picture address for the image quality: "/92fx69fdpx2x" replaced by the quality's
    // size segment; any other quality leaves it as it is.
    static std::string PictureForQuality(std::string image, std::string_view quality);

private:
    static inline int loading_ = 0;
};

// On each of the two slide objects, "picture_top" and "picture_bottom".
class FillSlideWithData : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // Roubles per dollar of the slide prices in Russian (fixed; not the fetched rate).
    static constexpr float UsdPrice = 65.4f;
    static inline const std::array<std::string, 8> rarities{"mythical", "legendary", "rare",     "common",
                                                            "ancient",  "uncommon",  "immortal", "unusual"};
    static const std::array<platform::Color, 8> rarity_colors;

    platform::TexturePtr Temp;
    float tmpWidth = 0, tmpHeight = 0;

    // Layout fields.
    platform::ui::Label* titleLabel = nullptr;
    platform::ui::Label* numLabel = nullptr;
    platform::ui::Label* qualityLabel = nullptr;
    platform::SceneObject* color_blur = nullptr;

    platform::ObjectHandle screenFillerHalfTop, screenFillerHalfBottom;

    // Fills the slide from position `index` of the current batch. The couple-forming tasks
    // await it; the price comparison relies on the two fills of a couple running in turn.
    platform::Task<void> FillGameSlide(int index);
    // Builds the slide's picture widget from Temp.
    void GenerateTx();

    bool IsTop() const;
};

}  // namespace quiz
