#pragma once
// What the screens share: the Russian/English choice, money in dollars or roubles, the
// colour tables of rarities and withdrawal states, roulette number colours, the category
// prefix of a skin name, and pictures placed into layout cells through a cache.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/core/texture.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"

namespace platform::ui { class Label; }

namespace shell {

class UtilsCommon {
public:
    struct Rarity {
        std::string title;
        platform::Color color;
    };
    struct WithdrawalStatus {
        Withdrawals::StatusEnum status;
        std::string title;
        platform::Color color;
    };
    // An entry of the picture cache (Main::allPreloadedTextures).
    struct PreloadedTexture {
        std::string uniqueKey;  // the picture's URL
        platform::TexturePtr texture;
    };

    // Filled on the first frame of every main screen; a lookup takes the first match, so the
    // copies appended by later screens are never reached.
    static inline std::vector<Rarity> rarities;
    static inline std::vector<Rarity> raritiesWithAlpha;
    static inline std::vector<WithdrawalStatus> withdrawalStatuses;

    // True when the preference "Language" holds "Русский", read at each call.
    static bool IsRussian();
    static std::string GetLocalizedString(std::string_view ru, std::string_view en);

    // A dollar amount (server text, "." decimals) as the player reads it: roubles at
    // Main::usdRate for Russian players, dollars otherwise; with shortOutput, sums above
    // 10000 are shortened ("12.3k"). An error for a value that is not a number.
    static platform::Result<std::string> ConvertToRublesIfNeeded(std::string_view value, std::string_view format,
                                                                 bool shortOutput);
    static platform::Result<std::string> ConvertToRublesIfNeeded(const std::optional<std::string>& value,
                                                                 std::string_view format, bool shortOutput);
    // 9999 -> "9,999", 12345 -> "12.3k", 2500000 -> "2M" (device culture).
    static std::string FormatBalance(std::int64_t n);

    // Adds a child "Texture" to the cell showing the picture fitted inside the cell, keeping
    // its aspect ratio; depth layerOrder, else 8.
    static void GenerateTx(platform::SceneObject& cell, platform::TexturePtr texture,
                           std::optional<int> layerOrder = std::nullopt);

    static void InitRarities();
    static void InitWithdrawalStatuses();
    static platform::Color GetRouletteItemColor(int item);
    static std::string GetCategoryLabel(Inventory::CategoryEnum category);
    // The same prefix, its colour darkened or lightened as far as it takes to read on
    // `background` (a cell's rarity colour).
    static std::string GetCategoryLabel(Inventory::CategoryEnum category, platform::Color background);
    // Black or white text, whichever reads on the background (a rarity, bet or menu colour).
    static void ColorTextFor(platform::SceneObject* label, platform::Color background);

    // First entry with that key; nullptr when none.
    static const Rarity* FindRarity(const std::vector<Rarity>& table, std::string_view title);
    static const WithdrawalStatus* FindWithdrawalStatus(Withdrawals::StatusEnum status);
    static const PreloadedTexture* FindPreloadedTexture(std::string_view url);
    // The colour a skin's cell takes for its rarity: the rarity table's entry, and for a
    // rarity missing from the table the "default" entry's grey.
    static platform::Color CellRarityColor(const std::optional<std::string>& rarity);

    // Puts the picture at url into the cell, from the cache or downloaded (and then cached).
    // Start the task where it is made: the cell is remembered by handle at the call, and a
    // cell destroyed during the download gets nothing (the picture is still cached).
    // A lookup of an address that is being downloaded waits for that download and places the
    // same picture: one request and one entry per address, however many cells show it (a
    // failed download fills none of them and caches nothing).
    static platform::Task<void> LoadTextureWithCache(std::string url, platform::SceneObject& cell,
                                                     std::optional<int> layerOrder = std::nullopt);

    // The picture downloads in flight, by address, with the lookups waiting for each.
    struct PictureDownload;
    static inline std::map<std::string, std::shared_ptr<PictureDownload>, std::less<>> downloadsInFlight;

private:
    static platform::Task<void> LoadTextureWithCacheTask(std::string url, platform::ObjectHandle cell,
                                                         std::optional<int> layerOrder);
};

// A record's text field as text; absent reads as empty.
inline std::string_view OrEmpty(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
}

// The label on the object at a child path of `object`; nullptr when either is missing.
platform::ui::Label* LabelAt(const platform::SceneObject& object, std::string_view path);

// "8847FF" as a colour with the given alpha (0..255).
platform::Color RgbColor(unsigned rgb, unsigned alpha = 255);

}  // namespace shell
