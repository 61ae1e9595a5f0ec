/*
 * Drives the parts of the main screen that other screens share: dimmer, loading overlay, balance
 * and credit labels, rank bar, skin modal and rate modal. Creation stores handles to the tagged
 * objects, and the functions that use them resolve the handle on each call, skipping an object
 * that is not there. Balance and rank are drawn from UserControlller::currentUser, which the
 * credit mirror replaces with the server's answer. The two modals share the dimmer and are chained
 * by CommonCaseData::rateModalWillOpenSoon: closing the skin modal reads the flag, closing the
 * rate modal clears it.
 */
#include "shell/main_screen.h"

#include "platform/format/format.h"
#include "platform/ui/ui.h"
#include "shell/net.h"
#include "shell/notifications.h"
#include "shell/screens.h"
#include "shell/user_controlller.h"

namespace shell {

namespace ui = platform::ui;
using platform::SceneObject;

namespace {

// The holder object is what gets switched active or inactive; its child "Sprite" is what the alpha
// tweens run on. Null when either is absent.
SceneObject* sprite_of(const platform::ObjectHandle& holder) {
    SceneObject* o = holder.get();
    return o ? o->find_child("Sprite") : nullptr;
}

// Accepts a null scene, so the result of CurrentScene can be passed in unchecked.
SceneObject* find_tagged(platform::Scene* scene, std::string_view tag) {
    return scene ? scene->find_by_tag(tag) : nullptr;
}

// The first object of that name below `root`, in hierarchy order.
SceneObject* find_descendant(const SceneObject& root, std::string_view name) {
    // Depth first: a child's whole subtree is searched before its next sibling. The root itself is
    // never matched.
    for (SceneObject* child : root.children()) {
        if (child->name() == name) return child;
        if (SceneObject* found = find_descendant(*child, name)) return found;
    }
    return nullptr;
}

ui::Label* label_on(SceneObject* object) { return platform::component_of<ui::Label>(object); }

// The dimmer's full-screen collider: while it is on, a tap on the dimmed screen ends there
// instead of reaching the side menu and buttons under it (panels above it still get theirs).
void set_dimmer_takes_taps(bool on) {
    SceneObject* layer = Main::fade.get();
    if (auto* collider = layer ? layer->get_component_in_children<ui::BoxCollider>() : nullptr)
        collider->set_enabled(on);
}

}  // namespace

// Null while there is no runtime, so callers have to test the result.
platform::Scene* Main::CurrentScene() {
    auto* runtime = Platform::runtime();
    return runtime ? runtime->scene() : nullptr;
}

const platform::LayoutNeeds Main::layout_needs = {
    platform::needs::tagged<ui::Widget>("fade", "Sprite"),
    platform::needs::tagged<ui::Widget>("loading", "Sprite"),
    platform::needs::tagged<ui::Label>("balance"),
    platform::needs::tagged<ui::Label>("qx_credit_balance"),
    platform::needs::tagged<ui::Button>("daily_bonus_button"),
    platform::needs::tagged<SelectCategory>("category"),
    platform::needs::tagged<ui::ProgressBar>("rank_slider"),
    platform::needs::tagged<ui::Widget>("rank_image"),
    platform::needs::tagged<ui::Label>("rank_name"),
    platform::needs::named<ui::Widget>("Foreground"),
    platform::needs::tagged<StarsRateHandler>("rate_modal"),
    // The skin modal's parts, inside the modal.
    platform::needs::tagged<ui::Button>("universal_skin_modal", "buttons/sellButton"),
    platform::needs::tagged("universal_skin_modal", "Container"),
    platform::needs::tagged<ui::Label>("universal_skin_modal", "price"),
    platform::needs::tagged<ui::Label>("universal_skin_modal", "type"),
    platform::needs::tagged<ui::Label>("universal_skin_modal", "title"),
    platform::needs::tagged<ui::Label>("universal_skin_modal", "quality"),
    platform::needs::tagged<ui::Widget>("universal_skin_modal", "panelSprite"),
    platform::needs::tagged<ui::Widget>("universal_skin_modal", "blurFade"),
};

// --- creation and first frame ----------------------------------------------------------

void Main::on_created() {
    platform::Scene& scene = object().scene();
    // A missing object costs a warning and leaves an empty handle; creation goes on and the
    // functions using that handle then skip their work.
    auto handle_of = [&](std::string_view tag) {
        SceneObject* o = scene.find_by_tag(tag);
        if (!o) log().warn("main screen: no object tagged \"{}\"", tag);
        return o ? o->handle() : platform::ObjectHandle{};
    };
    // UpdateVcBalance starts its task through this handle, since it has no instance of its own to
    // run it on.
    go = object().handle();
    fade = handle_of("fade");
    loading = handle_of("loading");
    // Has to come after the loading handle is stored, because HideLoading finds the overlay
    // through it.
    HideLoading();

    balance = handle_of("balance");
    qxBalance = handle_of("qx_credit_balance");
    universalSkinModal = handle_of("universal_skin_modal");
    rateModal = handle_of("rate_modal");
    dailyBonusButton = handle_of("daily_bonus_button");
    if (auto* button = platform::component_of<ui::Button>(dailyBonusButton))
        button->set_enabled(false);

    // The modal functions play clickInAudio and clickOutAudio, so the sounds are built here, ahead
    // of the first frame.
    openCaseAudio = Sound{openCaseAudioPublic};
    rollAudio = Sound{rollAudioPublic};
    coinAudio = Sound{coinAudioPublic};
    clickAudio = Sound{clickAudioPublic};
    clickInAudio = Sound{clickInAudioPublic};
    clickOutAudio = Sound{clickOutAudioPublic};
}

void Main::on_first_frame() {
    lastLoadedSlideIndex = 0;
    lastLoadedNum = 0;
    newSlideHasBiggerNum = false;
    lastParsedSlideIndex = 0;

    current_quality = Platform::GetString("current_quality", "100%");

    UtilsCommon::InitRarities();
    UtilsCommon::InitWithdrawalStatuses();
    ErrorsHandler::InitErrorDescriptions();
    SuccessHandler::InitDescriptions();

    // The flag is cleared before the selector is looked up, so one reload gives one attempt:
    // without a selector there is a warning and no retry on a later first frame.
    if (reloading_flag) {
        reloading_flag = false;
        SceneObject* category = object().scene().find_by_tag("category");
        if (auto* selector = platform::component_of<SelectCategory>(category))
            selector->CategorySelectionHandler();
        else
            log().warn("main screen: no quiz category selector to start the quiz again");
    }
}

// --- fade layer and loading overlay -----------------------------------------------------

void Main::FadeScreen(float alpha) {
    if (SceneObject* layer = fade.get()) layer->set_active(true);
    set_dimmer_takes_taps(true);
    if (SceneObject* sprite = sprite_of(fade)) ui::tween_alpha(*sprite, alpha, 0.4);
}

void Main::FadeOutScreen() {
    // The screen is usable as soon as the fade-out starts.
    set_dimmer_takes_taps(false);
    // Only the sprite fades to 0; the layer object stays active. That is why the collider has to
    // be switched off separately, or the invisible layer would go on taking taps.
    if (SceneObject* sprite = sprite_of(fade)) ui::tween_alpha(*sprite, 0, 0.3);
}

void Main::ShowLoading() {
    if (SceneObject* overlay = loading.get()) overlay->set_active(true);
    if (SceneObject* sprite = sprite_of(loading)) ui::tween_alpha(*sprite, 0.7f, 0.4);
}

void Main::HideLoading() {
    SceneObject* sprite = sprite_of(loading);
    if (!sprite) return;
    // The overlay is deactivated only when the fade ends, otherwise the fade would not be seen.
    // The callback resolves the handle again because the object may be gone 0.3 seconds later.
    ui::tween_alpha(*sprite, 0, 0.3).on_finished([] {
        if (SceneObject* overlay = loading.get()) overlay->set_active(false);
    });
}

// The cover goes from Hidden to Waiting here, to Answered in AnswerIn, and back to Hidden through
// Hide or Left.
void LoadingCover::Show() {
    Main::ShowLoading();
    state_ = State::Waiting;
}

// On a visible screen the overlay stays up after the answer, until the owner calls Hide. On an
// inactive one it is hidden at once, since the screen's own later steps may be paused.
void LoadingCover::AnswerIn(const SceneObject& screen) {
    if (state_ == State::Waiting) state_ = State::Answered;
    if (!screen.active_in_hierarchy()) Hide();
}

void LoadingCover::Hide() {
    // Makes a second call harmless: the overlay is shared, so a cover that is already hidden must
    // not take away one that another screen has shown since.
    if (state_ == State::Hidden) return;
    state_ = State::Hidden;
    Main::HideLoading();
}

// Leaving while still Waiting keeps the overlay up, as the request is still running; AnswerIn then
// hides it because the screen is inactive.
void LoadingCover::Left() {
    if (state_ == State::Answered) Hide();
}

// --- balance and rank -------------------------------------------------------------------

void Main::UpdateBalance() {
    SceneObject* label_object = balance.get();
    if (!label_object) return;
    // The pulse takes 0.2 seconds up and 0.2 down, while the text changes right away. It starts
    // before the conversion, so it plays even when the balance cannot be converted and the old
    // text stays.
    ui::tween_scale(*label_object, {1.2f, 1.2f, 0}, 0.2).on_finished([] { ScaleDownBalance(); });
    auto text = UtilsCommon::ConvertToRublesIfNeeded(UserControlller::currentUser.Balance, "N", true);
    if (!text) {
        Platform::log().warn("balance not shown: {}", text.error());
        return;
    }
    if (auto* label = label_on(label_object)) label->set_text(*text);
}

void Main::ScaleDownBalance() {
    if (SceneObject* label_object = balance.get()) ui::tween_scale(*label_object, {1, 1, 0}, 0.2);
}

// The colour it returns to is fixed at 005CFF; nothing is read from the bar before UpdateRank
// highlights it with 4F95F3.
void Main::GetPreviousColor(SceneObject& sliderForeground) {
    ui::tween_color(sliderForeground, RgbColor(0x005CFF), 0.2);
}

// Each call with usable numbers refreshes the bar; the picture and the rank name follow only when
// rankChanged is set, as the picture needs a download.
platform::Task<void> Main::UpdateRank(bool rankChanged) {
    namespace fmt = platform::format;
    auto& log = Platform::log();
    // Copies, not references: currentUser can be replaced while the picture download is awaited,
    // and the rank is still read after it.
    const std::optional<UserControlller::Rank> rank = UserControlller::currentUser.Rank;
    const std::optional<std::string> exp_text = UserControlller::currentUser.Exp;
    if (!rank) {
        log.warn("rank not shown: the user has no rank");
        co_return;
    }
    auto points = fmt::parse_float_invariant(rank->Points.value_or(""));
    auto range = fmt::parse_float_invariant(rank->RangePoints.value_or(""));
    auto exp = fmt::parse_float_invariant(exp_text.value_or(""));
    // One unusable number ends the whole update, picture and name included.
    if (!points || !range || !exp) {
        log.warn("rank not shown: points {}, range {}, experience {}", points ? "ok" : points.error(),
                 range ? "ok" : range.error(), exp ? "ok" : exp.error());
        co_return;
    }

    platform::Scene* scene = CurrentScene();
    SceneObject* slider = find_tagged(scene, "rank_slider");
    SceneObject* foreground = scene ? scene->find_by_name("Foreground") : nullptr;
    if (foreground) {
        // The callback runs after the tween, so it holds a handle rather than a pointer that could
        // dangle by then.
        platform::ObjectHandle fill = foreground->handle();
        ui::tween_color(*foreground, RgbColor(0x4F95F3), 0.2).on_finished([fill] {
            if (SceneObject* o = fill.get()) GetPreviousColor(*o);
        });
    }
    // The value is the share of the span already covered. With points 1000, range 500 and
    // experience 1200 it is 1 - (1500 - 1200) / 500 = 0.4. It stays within 0 to 1 while the
    // experience lies between points and points plus range; a range of 0 would divide by zero,
    // hence the separate case.
    if (auto* bar = platform::component_of<ui::ProgressBar>(slider)) {
        // A rank without a span shows full once reached, empty before.
        float value = *range > 0 ? 1.f - (*points + *range - *exp) / *range : (*exp >= *points ? 1.f : 0.f);
        bar->set_value(value);
    } else {
        log.warn("rank bar: no progress bar tagged \"rank_slider\"");
    }
    if (!rankChanged) co_return;

    auto picture = co_await net::GetImage(rank->Image.value_or(""));
    // Another scene may have been loaded during the download, so the pointer taken before the
    // await must not be used any more.
    scene = CurrentScene();
    if (picture.failed || !picture.texture) {
        log.warn("rank picture download failed: {}", picture.error);
    } else if (SceneObject* holder = find_tagged(scene, "rank_image")) {
        // The old picture goes only once a new one is in hand; a failed download leaves it in
        // place, and the name below is still updated.
        holder->destroy_children();
        UtilsCommon::GenerateTx(*holder, picture.texture);
    }
    if (auto* name = label_on(find_tagged(scene, "rank_name")))
        name->set_text(UtilsCommon::GetLocalizedString(OrEmpty(rank->Title_ru), OrEmpty(rank->Title_en)));
}

// --- skin modal and rate modal ----------------------------------------------------------

void Main::ShowSkinModal(const Inventory::InventoryItemSkin& skin, platform::TexturePtr skinTexture,
                         SellDelegate sell) {
    SceneObject* modal = universalSkinModal.get();
    if (!modal) {
        Platform::log().warn("skin modal: none on this screen");
        return;
    }
    // The modal's parts are looked for inside the modal first: the sections (earlier in the
    // hierarchy) hold cells with a "price", a "title" or a "Container" of their own.
    platform::Scene& scene = modal->scene();
    // The search of the whole scene is only a fallback for parts that do not sit inside the modal.
    auto named = [&](std::string_view name) {
        SceneObject* own = find_descendant(*modal, name);
        return own ? own : scene.find_by_name(name);
    };
    auto label_named = [&](std::string_view name) { return label_on(named(name)); };

    clickInAudio.Play();
    SceneObject* container = named("Container");
    // Emptied even when no texture was passed, so the previous skin's picture never stays beside
    // the new texts.
    if (container) container->destroy_children();

    if (auto* price = label_named("price")) {
        // When the price cannot be converted, the label keeps the text it had.
        auto text = UtilsCommon::ConvertToRublesIfNeeded(skin.Price, "N", false);
        if (text)
            price->set_text(*text);
        else
            Platform::log().warn("skin modal price: {}", text.error());
    }
    if (auto* type = label_named("type"))
        type->set_text(UtilsCommon::GetCategoryLabel(skin.get_Category()) + skin.Type.value_or(""));
    if (auto* title = label_named("title")) title->set_text(UtilsCommon::GetLocalizedString(OrEmpty(skin.Name_ru), OrEmpty(skin.Name_en)));
    if (container && skinTexture) UtilsCommon::GenerateTx(*container, skinTexture, 12);
    if (auto* quality = label_named("quality")) quality->set_text(skin.Quality.value_or(""));

    // A missing rarity is looked up as empty text. Where the lookup finds no entry, the panel and
    // the blur keep their current colour.
    const std::string rarity = skin.Rarity.value_or("");
    if (SceneObject* panel = named("panelSprite"))
        if (auto* entry = UtilsCommon::FindRarity(UtilsCommon::rarities, rarity))
            ui::tween_color(*panel, entry->color, 0.3);
    if (SceneObject* blur = named("blurFade"))
        if (auto* entry = UtilsCommon::FindRarity(UtilsCommon::raritiesWithAlpha, rarity))
            ui::tween_color(*blur, entry->color, 0.3);

    SceneObject* sell_object = modal->find_child("buttons/sellButton");
    if (auto* button = platform::component_of<ui::Button>(sell_object)) {
        // The action owns the delegate and is set for each skin shown. The sale runs before the
        // close, so a rate request it raises on the spot is seen by CloseSkinModal. With an empty
        // delegate the button only closes the modal.
        button->set_action([sell = std::move(sell)] {
            if (sell) sell();
            CloseSkinModal();
        });
    } else {
        Platform::log().warn("skin modal: no button at buttons/sellButton");
    }

    FadeScreen(0.7f);
    ui::tween_position(*modal, kSkinModalShown, 0.3);
}

void Main::CloseSkinModal() {
    clickOutAudio.Play();
    FadeOutScreen();
    SceneObject* modal = universalSkinModal.get();
    // Read once, at the moment of closing: a change during the slide has no effect. The flag stays
    // set until HideRateModal clears it.
    const bool rate_next = CommonCaseData::rateModalWillOpenSoon;
    if (!modal) {
        // With no skin modal there is no slide to wait for, so the rate modal opens at once.
        if (rate_next) ShowRateModal();
        return;
    }
    auto& slide = ui::tween_position(*modal, kSkinModalParked, 0.3);
    // The rate modal comes in once the skin modal is out: their button rows never overlap.
    if (rate_next) slide.on_finished([] { ShowRateModal(); });
}

void Main::ShowRateModal() {
    clickInAudio.Play();
    // Dims again because CloseSkinModal has already lifted the dimmer by the time this runs.
    FadeScreen(0.7f);
    if (SceneObject* modal = rateModal.get()) ui::tween_position(*modal, kRateModalShown, 0.3);
}

void Main::HideRateModal() {
    clickOutAudio.Play();
    // Without this, the next CloseSkinModal would bring the rate modal up again.
    CommonCaseData::rateModalWillOpenSoon = false;
    FadeOutScreen();
    if (SceneObject* modal = rateModal.get()) ui::tween_position(*modal, kRateModalParked, 0.3);
}

// --- credits --------------------------------------------------------------------------

void Main::UpdateQxBalance(int newValue) {
    auto* label = label_on(qxBalance.get());
    if (!label) return;
    // On a first start the SDK can answer before the user exists; the server would refuse
    // the mirror (USER_NOT_FOUND, a false error banner). The label keeps its value, so the
    // next balance answer (every side-menu tap asks for one) shows and mirrors this one.
    if (!UserControlller::HasCredentials()) {
        Platform::log().info("credit balance {} not shown yet: the user is not known", newValue);
        return;
    }
    // The label's own text serves as the last known value: with "250" shown, 250 ends here and 300
    // is written and sent to the server. A text that is not an integer counts as different.
    auto shown = platform::format::parse_int_invariant(label->text());
    if (shown && *shown == newValue) return;
    label->set_text(std::to_string(newValue));
    UpdateVcBalance(newValue);
}

void Main::UpdateVcBalance(int newBalance) {
    RunOn<Main>(go, "credit mirror", [&](Main& main) { main.start_task(UpdateVcBalanceCoroutine(newBalance)); });
}

platform::Task<void> Main::UpdateVcBalanceCoroutine(int newBalance) {
    // Repeats the check made in UpdateQxBalance, so that a call coming straight through
    // UpdateVcBalance is covered too.
    if (!UserControlller::HasCredentials()) {
        Platform::log().info("updateVcBalance: skipped, the user is not known yet");
        co_return;
    }
    net::ActionForm fields{net::kAction, net::kUID, net::kCode, {"balance", std::to_string(newBalance)}};
    auto result = co_await net::PostAction(UserControlller::ApiUrl(), "updateVcBalance", std::move(fields));
    if (!result) co_return;
    // Decoded in full before anything is stored, so an unreadable answer leaves currentUser as it
    // was.
    auto user = UserControlller::DecodeUser(result.body());
    if (!user) {
        Platform::log().warn("updateVcBalance answer: {}", user.error());
        co_return;
    }
    // Replaces the whole user, not just a balance. Nothing is redrawn here: the balance and rank
    // on screen change with the next UpdateBalance and UpdateRank.
    UserControlller::currentUser = std::move(*user);
}

}  // namespace shell
