/*
 * Fetches batches of skins and puts single records on the two slides. LoadNext asks the server for
 * the next stretch of a shuffled order and replaces skinsItems only after the whole answer has
 * been checked; FillGameSlide then reads that list by position and waits for the picture. Each
 * fill also compares its price with the previous one and leaves the result in shell::Main for the
 * guess buttons, so the order of fills is part of the game's rules. The picture of a down slide is
 * kept in MainInGame for the next top slide.
 */
#include "quiz/slides.h"

#include "quiz/current_scene.h"

#include "platform/format/format.h"
#include "platform/json/json.h"
#include "platform/ui/ui.h"
#include "quiz/game_screen.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/platform_access.h"
#include "shell/utils_common.h"

namespace quiz {

namespace ui = platform::ui;
namespace fmt = platform::format;
using platform::SceneObject;
using shell::Main;
using shell::UtilsCommon;

namespace {

// The part of a picture address that PictureForQuality swaps for that of the chosen quality.
constexpr std::string_view kDefaultSizeSegment = "/92fx69fdpx2x";

// Counts a batch request in flight for as long as its task lives, however it ends (its
// component may be destroyed while it waits).
struct InFlight {
    // A count rather than a flag: when two requests overlap, the end of the first must not hide
    // the second. The counter has to outlive the requests.
    int& count;
    explicit InFlight(int& c) : count(c) { ++count; }
    ~InFlight() { --count; }
    // A copy would count down twice for one count up.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

}  // namespace

// --- batches ---------------------------------------------------------------------------

std::string LoadNextSlides::PictureForQuality(std::string image, std::string_view quality) {
    std::string segment;
    // Stops at the shorter of the two lists, which belong together by position. If a quality is
    // listed twice, the last entry wins.
    for (std::size_t i = 0; i < Main::qualities.size() && i < Main::qualities_urls.size(); ++i)
        if (Main::qualities[i] == quality) segment = Main::qualities_urls[i];
    // With no match, or an empty entry, the address stays as it is instead of losing its size
    // part.
    if (segment.empty()) return image;
    // The search goes on behind the inserted text, so a segment that itself contains the default
    // one cannot keep the loop going for ever.
    for (std::size_t at = image.find(kDefaultSizeSegment); at != std::string::npos;
         at = image.find(kDefaultSizeSegment, at + segment.size()))
        image.replace(at, kDefaultSizeSegment.size(), segment);
    return image;
}

platform::Result<std::vector<Skin>> LoadNextSlides::DecodeBatch(std::string_view body) {
    // A null record fails the decode itself: records are not optional here.
    auto batch = platform::json::decode_lenient<std::vector<Skin>>(body);
    if (!batch) return platform::Error{batch.error()};
    const auto wanted = static_cast<std::size_t>(Main::loadStep);
    // Slides are taken by position up to the batch size, so a short answer would leave later
    // couples without a record. One bad record therefore rejects the whole batch.
    if (batch->size() != wanted)
        return platform::make_error(std::to_string(batch->size()) + " records instead of " + std::to_string(wanted));
    for (std::size_t i = 0; i < batch->size(); ++i) {
        const auto& price = (*batch)[i].Price;
        if (!price) return platform::make_error("record " + std::to_string(i) + " has no price");
        // Uses the same reader as FillGameSlide, so a price accepted here can be read there.
        if (auto read = fmt::parse_float_invariant(*price); !read)
            return platform::make_error("record " + std::to_string(i) + " price: " + read.error());
    }
    return batch;
}

platform::Task<LoadNextSlides::Outcome> LoadNextSlides::LoadNext() {
    // Lives until the task ends, so Loading() stays true until skinsItems has been replaced or the
    // attempt has failed.
    InFlight in_flight(loading_);
    // With S = 10, L = 1 and N = 25, P = 0 sends positions 0 to 9 and P = 9 sends 9 to 18; at P =
    // 18 the sum 27 reaches N and the win menu opens.
    const int P = Main::lastParsedSlideIndex;
    const int S = Main::loadStep;
    const int L = Main::slidesLeftBeforeLoadNext;
    const int N = Main::totalSlidesAvailable;
    // The order may be shorter than the count says only if something replaced one without
    // the other; never read past it.
    if (P + S - L >= N || P + S > static_cast<int>(Main::allSlidesRandom.size())) {
        MainInGame::ShowWinMenu();
        co_return Outcome::NoFullBatch;
    }
    std::string ids;
    for (int i = P; i < P + S; ++i) {
        if (!ids.empty()) ids += ",";
        ids += std::to_string(Main::allSlidesRandom[std::size_t(i)]);
    }
    Main::slidesIdString = ids;
    // Points at the last slide of this batch, not behind it: the next batch starts with the slide
    // that will then be the top one.
    Main::lastParsedSlideIndex = P + S - 1;

    platform::http::FormFields form;
    form.emplace_back("action", "show");
    form.emplace_back("slides", Main::slidesIdString);
    auto answer = co_await shell::net::PostForm(shell::Api::GenerateUrl(shell::Api::urls.quiz), std::move(form));
    auto& log = shell::Platform::log();
    if (answer.failed) {
        log.warn("show: {}", answer.error);
        co_return Outcome::Failed;
    }
    auto batch = DecodeBatch(answer.body);
    if (!batch) {
        log.warn("show answer: {}", batch.error());
        co_return Outcome::Failed;
    }
    // Done before the batch is published, so that slides only see final addresses. If the quality
    // changes between two batches, the slide they share gets another address and its picture is
    // fetched again.
    for (auto& skin : *batch)
        if (skin.Image) skin.Image = PictureForQuality(std::move(*skin.Image), Main::current_quality);
    skinsItems = std::move(*batch);
    co_return Outcome::Loaded;
}

platform::Task<void> LoadNextSlides::Prefetch() { co_await LoadNext(); }

// --- one slide -------------------------------------------------------------------------

const std::array<platform::Color, 8> FillSlideWithData::rarity_colors{
    shell::RgbColor(0x8847FF, 138), shell::RgbColor(0xD32CE6, 138), shell::RgbColor(0x4B69FF, 138),
    shell::RgbColor(0xB0C3D9, 138), shell::RgbColor(0xEB4B4B, 138), shell::RgbColor(0x5E98D9, 138),
    shell::RgbColor(0xE4AE39, 138), shell::RgbColor(0x8650AC, 138)};

const platform::LayoutNeeds FillSlideWithData::layout_needs = {
    platform::needs::tagged<ui::Widget>("image_filler_left"),
    platform::needs::tagged<ui::Widget>("image_filler_right"),
    platform::needs::tagged<ui::ParticleSystem>("top_particles"),
    platform::needs::tagged<ui::ParticleSystem>("bottom_particles"),
};

bool FillSlideWithData::IsTop() const { return object().name() == "picture_top"; }

platform::Task<void> FillSlideWithData::FillGameSlide(int index) {
    auto& log = shell::Platform::log();
    // Leaves before anything is touched: the slide keeps its content, and the last price and the
    // comparison stay as they were.
    if (index < 0 || static_cast<std::size_t>(index) >= LoadNextSlides::skinsItems.size()) {
        log.warn("slide {}: no record at position {} of the batch", object().name(), index);
        co_return;
    }
    // A copy: a batch answer arriving during the download replaces skinsItems.
    const Skin R = LoadNextSlides::skinsItems[std::size_t(index)];
    const bool russian = UtilsCommon::IsRussian();

    const std::string title = UtilsCommon::GetCategoryLabel(R.get_Category()) + R.Type.value_or("") + " | " +
                              UtilsCommon::GetLocalizedString(shell::OrEmpty(R.Name_ru), shell::OrEmpty(R.Name_en));
    // Batches are checked on arrival, so the price reads; 0 stands in should it not.
    float price = fmt::parse_float_invariant(R.Price.value_or("")).value_or(0.f);
    // Converted before the comparison, so lastLoadedNum is in the currency on screen, and
    // ShowHiddenNum can count up to it directly.
    if (russian) price *= UsdPrice;
    const std::string quality = R.Quality.value_or("");

    const std::string rarity = R.Rarity.value_or("");
    // Names and colours match by position, so rarities must not be longer than rarity_colors. An
    // unknown rarity leaves the old colours in place.
    for (std::size_t i = 0; i < rarities.size(); ++i) {
        if (rarities[i] != rarity) continue;
        if (color_blur) ui::tween_color(*color_blur, rarity_colors[i], 0.7);
        platform::Scene& scene = object().scene();
        SceneObject* particles = scene.find_by_tag(IsTop() ? "top_particles" : "bottom_particles");
        if (auto* system = particles ? particles->get_component<ui::ParticleSystem>() : nullptr)
            system->set_start_color(rarity_colors[i]);
    }

    // lastLoadedNum still holds the price of the previous fill here, so it may be overwritten only
    // after both comparisons: 100 then 150 gives bigger, 100 then 100 gives equal and not bigger.
    // This runs before the first wait, so a slow picture cannot delay it.
    Main::newSlideHasBiggerNum = Main::lastLoadedNum < price;
    Main::newSlideHasEqualNum = Main::lastLoadedNum == price;
    Main::lastLoadedNum = price;

    // Walks a copy of the list, since destroying a child may change the original. The old picture
    // goes before the download, so it never stands beside the new title.
    for (SceneObject* child : std::vector<SceneObject*>(object().children()))
        if (child->tag() == "slide_texture") child->destroy();

    const std::string image = R.Image.value_or("");
    const bool bottom = object().name() == "picture_bottom";
    // The top slide shows the picture of the previous down slide, which is the same skin,
    // but only when that picture really came from this address (a failed download leaves an
    // older skin's picture behind).
    const bool reuse = !bottom && MainInGame::guessed_slide_reusable_texture &&
                       MainInGame::guessed_slide_reusable_url == image;
    if (!reuse) {
        if (titleLabel) titleLabel->set_text("");
        auto picture = co_await shell::net::GetImage(image);
        if (picture.failed || !picture.texture) {
            log.warn("slide picture: {}", picture.failed ? picture.error : "no picture");
            // Without a picture the slide still gets its texts and the round goes on.
            Temp.reset();
        } else {
            Temp = picture.texture;
            // Only a down slide is remembered, as it becomes the top slide of the next couple.
            if (bottom) {
                MainInGame::guessed_slide_reusable_texture = Temp;
                MainInGame::guessed_slide_reusable_url = image;
            }
        }
    } else {
        Temp = MainInGame::guessed_slide_reusable_texture;
    }
    if (Temp) {
        tmpWidth = float(Temp->width);
        tmpHeight = float(Temp->height);
        GenerateTx();
    }

    if (titleLabel) titleLabel->set_text(title);
    if (qualityLabel) qualityLabel->set_text(quality);
    // The label tagged num_for_guess is left alone: its price is the one to guess, and
    // ShowHiddenNum reveals it.
    if (numLabel && numLabel->object().tag() != "num_for_guess")
        numLabel->set_text(fmt::format_number(price, "N", russian ? fmt::Culture::ru_RU() : fmt::Culture::en_GB()));
}

void FillSlideWithData::GenerateTx() {
    platform::Scene* scene = current_scene();
    SceneObject* left = scene ? scene->find_by_tag("image_filler_left") : nullptr;
    SceneObject* right = scene ? scene->find_by_tag("image_filler_right") : nullptr;
    screenFillerHalfTop = left ? left->handle() : platform::ObjectHandle{};
    screenFillerHalfBottom = right ? right->handle() : platform::ObjectHandle{};
    // The height is the divisor of the aspect ratio below: 512 by 384 gives about 1.33.
    if (!Temp || tmpHeight <= 0) return;

    SceneObject& child = object().create_child("slide_texture");
    // FillGameSlide finds the picture by this tag when it clears the slide for the next one.
    child.set_tag("slide_texture");
    auto& widget = child.add_component<ui::TextureWidget>();
    widget.set_depth(2);
    widget.set_shader("Unlit/Transparent Colored");
    widget.set_texture(Temp);
    // The left area belongs to the top slide and the right one to the other slide.
    SceneObject* container = IsTop() ? left : right;
    if (!container) {
        shell::Platform::log().warn("slide {}: no half-screen area to fit the picture into", object().name());
        return;
    }
    child.add_component<ui::Stretch>().fit_inside(*container, tmpWidth / tmpHeight, 1);
    child.add_component<ui::Anchor>().set_container(container, ui::AnchorSide::Center);
}

}  // namespace quiz
