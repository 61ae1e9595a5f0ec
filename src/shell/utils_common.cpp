#include "shell/utils_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


#include "platform/format/format.h"
#include "platform/ui/ui.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"

namespace shell {

namespace fmt = platform::format;

platform::Color RgbColor(unsigned rgb, unsigned alpha) {
    return platform::Color{float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f,
                           float(rgb & 0xFF) / 255.f, float(alpha & 0xFF) / 255.f};
}

namespace {

void erase_all(std::string& text, std::string_view what) {
    // The search resumes at the cut, so a match formed there by the closing gap goes too. The
    // pattern must not be empty: it would be found again at once and the loop would not end. With
    // ".00", "1,234.00" becomes "1,234".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

}  // namespace

// --- language and money -----------------------------------------------------------------

bool UtilsCommon::IsRussian() { return Platform::GetString("Language", "") == "Русский"; }

std::string UtilsCommon::GetLocalizedString(std::string_view ru, std::string_view en) {
    return std::string(IsRussian() ? ru : en);
}


platform::Result<std::string> UtilsCommon::ConvertToRublesIfNeeded(const std::optional<std::string>& value,
                                                                   std::string_view format, bool shortOutput) {
    if (!value) return platform::make_error("no amount");
    // The explicit string_view picks the other overload; a plain std::string converts to both
    // parameter types, which makes the call ambiguous.
    return ConvertToRublesIfNeeded(std::string_view(*value), format, shortOutput);
}

platform::Result<std::string> UtilsCommon::ConvertToRublesIfNeeded(std::string_view value, std::string_view format,
                                                                   bool shortOutput) {
    auto parsed = fmt::parse_float_invariant(value);
    if (!parsed) return platform::make_error("amount: " + parsed.error());
    const float v = *parsed;
    const bool russian = IsRussian();
    const float rate = russian ? Main::usdRate : 1.f;
    // The short form's step stays in single precision, as the short texts were always made,
    // but is truncated to 64 bits: a 32-bit integer overflows from about $23.2 M at 92.5
    // roubles to the dollar, and the server holds balances up to 10^12 dollars.
    auto n = fmt::truncate_to_int64(double(v * rate));
    if (!n) return platform::make_error("amount: " + n.error());

    if (shortOutput && *n > 10000) {
        if (russian) return FormatBalance(*n) + " RUB";
        auto dollars = fmt::truncate_to_int64(double(v));
        if (!dollars) return platform::make_error("amount: " + dollars.error());
        return "$ " + FormatBalance(*dollars);
    }
    // The full form is made from the exact product of the decimal texts (the amount and the
    // rate as the game holds it), so every amount is right to the kopeck: in single precision
    // 12345.5 x 92.5 reads 1 141 958,80 instead of 1 141 958,75. Texts too long for the exact
    // arithmetic (never a real amount) are shown from the single-precision value.
    if (russian) {
        auto exact = fmt::multiply_decimal_texts(value, fmt::invariant_text(Main::usdRate));
        auto shown = exact ? fmt::format_decimal_text(*exact, format, fmt::Culture::ru_RU()) : exact;
        std::string text = shown ? *shown : fmt::format_number(Main::usdRate * v, format, fmt::Culture::ru_RU());
        erase_all(text, ",00");
        return text + " RUB";
    }
    auto shown = fmt::format_decimal_text(value, format, fmt::Culture::en_GB());
    std::string text = shown ? *shown : fmt::format_number(v, format, fmt::Culture::en_GB());
    erase_all(text, ".00");
    return "$ " + text;
}

std::string UtilsCommon::FormatBalance(std::int64_t n) {
    if (n >= 1000000) return FormatBalance(n / 1000000) + "M";
    const fmt::Culture device = Platform::DeviceCulture();
    if (n >= 10000) return fmt::format_number(double(n) / 1000.0, "0.#", device) + "k";
    return fmt::format_number(n, "#,0", device);
}

// --- pictures -----------------------------------------------------------------------------

void UtilsCommon::GenerateTx(platform::SceneObject& cell, platform::TexturePtr texture,
                             std::optional<int> layerOrder) {
    if (!texture) {
        Platform::log().warn("picture for {}: no texture", cell.path());
        return;
    }
    auto& child = cell.create_child("Texture");
    auto& widget = child.add_component<platform::ui::TextureWidget>();
    widget.set_depth(layerOrder.value_or(8));
    widget.set_shader("Unlit/Transparent Colored");
    widget.set_texture(texture);
    // An empty picture keeps a square shape rather than dividing by zero.
    const float ratio = texture->height > 0 ? float(texture->width) / float(texture->height) : 1.f;
    child.add_component<platform::ui::Stretch>().fit_inside(cell, ratio, 1);
}

const UtilsCommon::PreloadedTexture* UtilsCommon::FindPreloadedTexture(std::string_view url) {
    for (const auto& entry : Main::allPreloadedTextures)
        if (entry.uniqueKey == url) return &entry;
    return nullptr;
}

platform::Task<void> UtilsCommon::LoadTextureWithCache(std::string url, platform::SceneObject& cell,
                                                       std::optional<int> layerOrder) {
    // Not a coroutine itself: the handle is taken now, while the reference is good. Kept across
    // the download, the reference would dangle once the cell is destroyed.
    return LoadTextureWithCacheTask(std::move(url), cell.handle(), layerOrder);
}

// What a lookup waiting for another one's download gets: the picture (null when the
// download failed), or `retry` when the download ended unfinished (the task running it was
// destroyed with its screen), so the waiting lookup looks the address up again.
struct PictureShare {
    platform::TexturePtr texture;
    bool retry = false;
};

struct UtilsCommon::PictureDownload {
    std::vector<platform::CompletionSource<PictureShare>> waiting;
};

namespace {

// Ends a download for everyone waiting on it, also when its task is destroyed mid-download.
class DownloadOwner {
public:
    DownloadOwner(std::string url, std::shared_ptr<UtilsCommon::PictureDownload> download)
        : url_(std::move(url)), download_(std::move(download)) {}
    DownloadOwner(const DownloadOwner&) = delete;
    DownloadOwner& operator=(const DownloadOwner&) = delete;
    ~DownloadOwner() { finish(PictureShare{nullptr, true}); }

    void finish(PictureShare share) {
        if (!download_) return;
        auto& flights = UtilsCommon::downloadsInFlight;
        if (auto it = flights.find(url_); it != flights.end() && it->second == download_) flights.erase(it);
        auto download = std::move(download_);
        for (auto& waiter : download->waiting) waiter.set(share);
    }

private:
    std::string url_;
    std::shared_ptr<UtilsCommon::PictureDownload> download_;
};

}  // namespace

platform::Task<void> UtilsCommon::LoadTextureWithCacheTask(std::string url, platform::ObjectHandle cell,
                                                           std::optional<int> layerOrder) {
    auto& cache = Main::allPreloadedTextures;
    if (cache.size() > 100) cache.erase(cache.begin(), cache.end() - 100);

    // A download this lookup waited for may end unfinished; then it looks again (and may
    // download the picture itself).
    for (;;) {
        if (const PreloadedTexture* hit = FindPreloadedTexture(url)) {
            if (auto* target = cell.get()) GenerateTx(*target, hit->texture, layerOrder);
            co_return;
        }
        auto flight = downloadsInFlight.find(url);
        if (flight == downloadsInFlight.end()) break;
        platform::CompletionSource<PictureShare> source;
        flight->second->waiting.push_back(source);
        PictureShare share = co_await source.completion();
        if (share.retry) continue;
        if (!share.texture) co_return;  // the download failed; its owner logged it
        if (auto* target = cell.get()) GenerateTx(*target, share.texture, layerOrder);
        co_return;
    }

    // Deliberately one download per address: a lookup that overlaps this one waits for it.
    auto download = std::make_shared<PictureDownload>();
    downloadsInFlight.emplace(url, download);
    DownloadOwner owner(url, download);
    auto answer = co_await net::GetImage(url);
    if (answer.failed || !answer.texture) {
        Platform::log().warn("picture download failed: {}", answer.error);
        owner.finish(PictureShare{});
        co_return;
    }
    if (auto* target = cell.get()) GenerateTx(*target, answer.texture, layerOrder);
    Main::allPreloadedTextures.push_back(PreloadedTexture{url, answer.texture});
    owner.finish(PictureShare{answer.texture});
}

// --- tables -------------------------------------------------------------------------------

namespace {
struct RarityRow {
    const char* title;
    unsigned rgb;
};
constexpr RarityRow kRarities[] = {
    {"mythical", 0x8847FF}, {"legendary", 0xD32CE6}, {"rare", 0x4B69FF},    {"common", 0xB0C3D9},
    {"ancient", 0xEB4B4B},  {"uncommon", 0x5E98D9},  {"immortal", 0xE4AE39}, {"unusual", 0x8650AC},
    {"default", 0x6F6F6F},
};
}  // namespace

void UtilsCommon::InitRarities() {
    // Built again on every start of a main screen (a language switch reloads it).
    rarities.clear();
    raritiesWithAlpha.clear();
    for (const auto& row : kRarities) rarities.push_back(Rarity{row.title, RgbColor(row.rgb)});
    for (const auto& row : kRarities) raritiesWithAlpha.push_back(Rarity{row.title, RgbColor(row.rgb, 75)});
}

void UtilsCommon::InitWithdrawalStatuses() {
    using S = Withdrawals::StatusEnum;
    // Titles are fixed in the language of this call, so the table is rebuilt from empty; after a
    // language change the old titles stay until the next call.
    withdrawalStatuses.clear();
    withdrawalStatuses.push_back({S::CREATED, GetLocalizedString("В обработке", "Processing"), RgbColor(0x5C00FF)});
    withdrawalStatuses.push_back({S::TRADING, GetLocalizedString("Трейд отправлен", "Trade sent"), RgbColor(0xE89A00)});
    withdrawalStatuses.push_back({S::DECLINED, GetLocalizedString("Отклонено", "Declined"), RgbColor(0x000000)});
    withdrawalStatuses.push_back({S::RESOLVED, GetLocalizedString("Успешно", "Succeded"), RgbColor(0x189C14)});
    withdrawalStatuses.push_back(
        {S::PROBLEMS, GetLocalizedString("См. настройки STEAM", "STEAM acc issue"), RgbColor(0xEE4040)});
}

const UtilsCommon::Rarity* UtilsCommon::FindRarity(const std::vector<Rarity>& table, std::string_view title) {
    for (const auto& entry : table)
        if (entry.title == title) return &entry;
    return nullptr;
}

platform::Color UtilsCommon::CellRarityColor(const std::optional<std::string>& rarity) {
    const Rarity* entry = FindRarity(rarities, OrEmpty(rarity));
    if (!entry) entry = FindRarity(rarities, "default");
    // The constant, the same grey, serves while the table has no "default" entry, as before
    // InitRarities.
    return entry ? entry->color : RgbColor(0x6F6F6F);
}

const UtilsCommon::WithdrawalStatus* UtilsCommon::FindWithdrawalStatus(Withdrawals::StatusEnum status) {
    for (const auto& entry : withdrawalStatuses)
        if (entry.status == status) return &entry;
    return nullptr;
}

platform::Color UtilsCommon::GetRouletteItemColor(int item) {
    // Zero is tested first, since it is even and would come out red. Of the others, 7 is black and
    // 14 is red.
    if (item == 0) return RgbColor(0x189C14);
    if (item % 2 != 0) return RgbColor(0x000000);
    return RgbColor(0xFF0000);
}

std::string UtilsCommon::GetCategoryLabel(Inventory::CategoryEnum category) {
    switch (category) {
        case Inventory::CategoryEnum::StatTrak:
            return "[D1740A]StatTrak [-]";
        case Inventory::CategoryEnum::Souvenir:
            return "[FFDC00]" + GetLocalizedString("Сувенирный ", "Souvenir ") + "[-]";
        case Inventory::CategoryEnum::Normal:
            break;
    }
    return "";
}

std::string UtilsCommon::GetCategoryLabel(Inventory::CategoryEnum category, platform::Color background) {
    std::string label = GetCategoryLabel(category);
    if (label.size() < 8 || label[0] != '[') return label;
    // "[RRGGBB]text [-]": the colour replaced by its readable variant.
    const unsigned rgb = unsigned(std::stoul(label.substr(1, 6), nullptr, 16));
    // A little above the bar: the markup's whole bytes round the colour.
    const platform::Color readable =
        platform::ui::readable_variant(RgbColor(rgb), background, platform::ui::kMinTextContrast + 0.1);
    auto byte = [](float v) { return unsigned(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", byte(readable.r), byte(readable.g), byte(readable.b));
    return "[" + std::string(hex) + label.substr(7);
}

void UtilsCommon::ColorTextFor(platform::SceneObject* label, platform::Color background) {
    if (auto* text = platform::component_of<platform::ui::Label>(label))
        text->set_color(platform::ui::readable_text_color(background));
}

platform::ui::Label* LabelAt(const platform::SceneObject& object, std::string_view path) {
    platform::SceneObject* child = object.find_child(path);
    return platform::component_of<platform::ui::Label>(child);
}

}  // namespace shell
