/*
 * Runs one play of the price quiz, from the first couple of slides to a menu or the way out.
 * MainInGame resets the run when the scene opens, fills the first couple and keeps the shared
 * state in statics. A tap on a GuessClick button starts a task that counts the hidden price up and
 * judges the guess. From there tween completion actions lead on, step by step, to the next couple
 * or to the lose menu. The flags leaving and end_menu_shown are read again after waits, since
 * either may change while a tween or a fetch is running.
 */
#include "quiz/game_screen.h"
#include "quiz/current_scene.h"

#include "platform/format/format.h"
#include "platform/ui/ui.h"
#include "quiz/continue_ad.h"
#include "quiz/slides.h"
#include "shell/api.h"
#include "shell/main_screen.h"
#include "shell/net.h"
#include "shell/user_controlller.h"
#include "shell/utils_common.h"

namespace quiz {

namespace ui = platform::ui;
namespace fmt = platform::format;
using platform::ObjectHandle;
using platform::SceneObject;
using platform::Vec3;
using shell::Main;
using shell::UtilsCommon;

namespace {

// Searches the scene on screen at each call, so code without a component of its own can use it. It
// gives nullptr before a scene is loaded as well as for an unknown tag.
SceneObject* tagged(std::string_view tag) {
    platform::Scene* scene = current_scene();
    return scene ? scene->find_by_tag(tag) : nullptr;
}

// A missing object turns into an empty handle, so a lookup can be stored unchecked and tested
// where it is used.
ObjectHandle handle_of(SceneObject* o) { return o ? o->handle() : ObjectHandle{}; }

void set_label(const ObjectHandle& h, std::string text) {
    if (auto* label = platform::component_of<ui::Label>(h)) label->set_text(std::move(text));
}

ui::Button* rewarded_ad_button() { return platform::component_of<ui::Button>(tagged("rewarded_ad_button")); }

// Both cultures are built once, but the language is asked at each call, so a change of language
// shows in the next price that is formatted.
const fmt::Culture& price_culture() {
    static const fmt::Culture ru = fmt::Culture::ru_RU();
    static const fmt::Culture en = fmt::Culture::en_GB();
    return UtilsCommon::IsRussian() ? ru : en;
}

constexpr Vec3 kFull{1, 1, 1};
constexpr Vec3 kHidden{0, 0, 0};
constexpr Vec3 kPulse{1.2f, 1.2f, 1};

// A completion action that calls a member of a component, or nothing once the component's
// object is gone.
template <class C, class F>
auto on_component(C* self, F fn) {
    // The handle is tested first because self may dangle once its object is gone; retired() is
    // read only after the object is known to be there. A chain of tweens therefore stops quietly
    // when the scene is unloaded halfway.
    return [handle = self->object().handle(), self, fn] {
        if (handle.get() && !self->retired()) (self->*fn)();
    };
}

}  // namespace

// --- the quiz screen controller ------------------------------------------------------------

const platform::LayoutNeeds MainInGame::layout_needs = {
    platform::needs::tagged("win_menu"),
    platform::needs::tagged("lose_menu"),
    platform::needs::tagged<ui::Widget>("fade"),
    platform::needs::tagged<ui::Widget>("ad_progressbar"),
    platform::needs::tagged<ui::Label>("current_score_label"),
    platform::needs::tagged<ui::Label>("best_score_label"),
    platform::needs::tagged<ui::Label>("lose_title"),
    platform::needs::tagged<ui::Label>("revenue_exp"),
    platform::needs::tagged<ui::Label>("revenue_money"),
    platform::needs::tagged<ui::Button>("rewarded_ad_button"),
    platform::needs::tagged<GuessClick>("button_more"),
    platform::needs::tagged<GuessClick>("button_less"),
};

// The layout gives the sounds as strings on this component. They become static sounds here, so the
// guess and leave buttons can play them without reaching the controller.
void MainInGame::on_created() {
    instance = this;
    guessed_true_audio = shell::Sound{guessed_true_audio_public};
    guessed_false_audio = shell::Sound{guessed_false_audio_public};
    click_audio = shell::Sound{click_audio_public};
}

void MainInGame::on_destroyed() {
    // Another controller may have registered itself already; clearing the pointer unconditionally
    // would then drop the new one.
    if (instance == this) instance = nullptr;
}

void MainInGame::on_activated() {
    // A second activation must not reset the score and slide position of a run in progress.
    if (opened_) return;
    opened_ = true;

    // These statics outlive the scene and still hold the previous run's values. They are reset
    // before the task below starts, because it reads the slide index and end_menu_shown.
    guessed_slide_reusable_texture.reset();
    guessed_slide_reusable_url.clear();
    Main::lastLoadedSlideIndex = 0;
    current_score = 0;
    continue_offer = ContinueOffer::None;
    end_menu_shown = false;
    leaving = false;

    start_task(LoadSlidesSync());

    const std::string hint = UtilsCommon::GetLocalizedString("стоит в RUB", "costs in USD");
    if (topSlideHintLabel) topSlideHintLabel->set_text(hint);
    if (downSlideHintLabel) downSlideHintLabel->set_text(hint);

    // The handles are taken before the score labels are written below: set_label does nothing for
    // a handle without an object.
    win_menu = handle_of(tagged("win_menu"));
    lose_menu = handle_of(tagged("lose_menu"));
    fade = handle_of(tagged("fade"));
    progress_bar = handle_of(tagged("ad_progressbar"));
    currentScoreLabel = handle_of(tagged("current_score_label"));
    bestScoreLabel = handle_of(tagged("best_score_label"));
    loseMenuTitle = handle_of(tagged("lose_title"));
    gainedExpLabel = handle_of(tagged("revenue_exp"));
    gainedMoneyLabel = handle_of(tagged("revenue_money"));

    best_score = Main::highscore;
    set_label(bestScoreLabel, UtilsCommon::GetLocalizedString("Рекорд: ", "Highscore: ") + std::to_string(best_score));
    set_label(currentScoreLabel, UtilsCommon::GetLocalizedString("Счет: ", "Score: ") + std::to_string(current_score));
}

// Fills positions 0 and 1 and leaves the index at 1, not 2. The next couple starts from there, so
// its top slide is this couple's down slide: 0 and 1, then 1 and 2. The fills are awaited in turn
// because the price comparison depends on their order.
platform::Task<void> MainInGame::LoadSlidesSync() {
    if (topSlide) co_await topSlide->FillGameSlide(Main::lastLoadedSlideIndex);
    ++Main::lastLoadedSlideIndex;
    if (downSlide) co_await downSlide->FillGameSlide(Main::lastLoadedSlideIndex);
    // The win menu may have come up while the slides were being filled; growing the buttons now
    // would undo its hiding of them.
    if (end_menu_shown) co_return;
    for (const char* tag : {"button_more", "button_less"})
        if (SceneObject* button = object().scene().find_by_tag(tag)) ui::tween_scale(*button, kFull, 0.3);
}

void MainInGame::IncreaseScore() {
    if (leaving) return;
    ++current_score;
    set_label(currentScoreLabel, UtilsCommon::GetLocalizedString("Счет: ", "Score: ") + std::to_string(current_score));
    if (SceneObject* o = currentScoreLabel.get()) ui::tween_scale(*o, kPulse, 0.2);
    // Strictly greater, so equalling the record writes nothing. With a record of 7, the seventh
    // point changes only the score, and the eighth updates the label, Main::highscore and the
    // stored value. If storing fails, the new record still holds in memory.
    if (best_score < current_score) {
        best_score = current_score;
        set_label(bestScoreLabel, UtilsCommon::GetLocalizedString("Рекорд: ", "Highscore: ") + std::to_string(best_score));
        if (SceneObject* o = bestScoreLabel.get()) ui::tween_scale(*o, kPulse, 0.2);
        Main::highscore = best_score;
        if (auto saved = shell::Platform::SetInt("highscore", best_score); !saved)
            shell::Platform::log().warn("highscore not stored: {}", saved.error());
    }
}

void MainInGame::FadeScreen() {
    SceneObject* layer = fade.get();
    if (!layer) return;
    // The layer is switched off after a continue, so it has to be active again before its alpha is
    // animated.
    layer->set_active(true);
    ui::tween_alpha(*layer, 1, 0.8);
}

// Runs when the wrong-guess mark has finished growing. The mark keeps its size under the menu; a
// continue shrinks it later in DisableFadeAfterVideo.
void MainInGame::ShowLoseMenu(SceneObject& mark) {
    if (leaving) return;
    ui::remove_tweens(mark);
    // Set before the menu starts to move, so the guess buttons take no tap during the 0.8 s it
    // needs to arrive.
    end_menu_shown = true;
    FadeScreen();
    // Appended rather than "+" + text: GCC 12 at -O3 warns falsely on that form (-Wrestrict).
    std::string exp = "+";
    // Each point shows as 5 EXP and one dollar before conversion: a score of 7 gives "+35 EXP" and
    // passes "7" to the money conversion.
    exp += std::to_string(current_score * 5);
    exp += " EXP";
    set_label(gainedExpLabel, exp);
    const std::string dollars = std::to_string(current_score);
    if (auto money = UtilsCommon::ConvertToRublesIfNeeded(std::string_view(dollars), "N", false))
        set_label(gainedMoneyLabel, std::string("+").append(*money));
    else
        shell::Platform::log().warn("revenue not shown: {}", money.error());

    if (SceneObject* menu = lose_menu.get()) {
        // The score count and the offer's countdown start on arrival, so no offer time is lost
        // while the menu is still moving. The scene may be gone by then, hence the check of
        // instance.
        ui::tween_position(*menu, kMenuShown, 0.8).on_finished([] {
            if (!instance) return;
            instance->start_task(instance->ShowCurrentScoreAnimated());
            if (Main::ads_already_shown < Main::ad_limit) DecreaseProgressBar();
        });
    }
    // With the advertisement limit reached, the bar and button are turned off at once rather than
    // on arrival, so the menu comes in without them.
    if (Main::ads_already_shown >= Main::ad_limit) {
        if (SceneObject* bar = tagged("ad_progressbar")) bar->set_active(false);
        DisableRewardedAdButton();
    }
}

// Counts the menu title up to the score. The first 39 steps each add a fortieth and the last
// writes the integer itself, so float rounding cannot show in the result. A score of 20 grows by
// 0.5 a step to 19.5, then reads 20.
platform::Task<void> MainInGame::ShowCurrentScoreAnimated() {
    set_label(loseMenuTitle, "0");
    const int score = current_score;
    float shown = 0;
    for (int step = 1; step <= 40; ++step) {
        if (step < 40) {
            shown += float(score) / 40;
            set_label(loseMenuTitle, fmt::format_number(shown, "N0", shell::Platform::DeviceCulture()));
        } else {
            set_label(loseMenuTitle, std::to_string(score));
        }
        co_await platform::wait_seconds(0.001);
    }
}

void MainInGame::ShowWinMenu() {
    if (MainInGame::leaving) return;
    // Without a win menu nothing is changed: hiding the buttons with no menu to show would leave
    // the player without a control.
    SceneObject* menu = win_menu.get();
    if (!menu) return;
    // The guess buttons stay hidden under the menu (a scale-up may still be due).
    end_menu_shown = true;
    for (const char* tag : {"button_more", "button_less"})
        if (SceneObject* button = tagged(tag)) {
            // The tween goes first; one still running would write its own scale over the hidden
            // size.
            ui::remove_tween(*button, ui::TweenKind::Scale);
            button->set_local_scale(kHidden);
        }
    FadeScreen();
    ui::tween_position(*menu, kMenuShown, 1);
}

// Opens the continue offer, or withdraws bar and button when there is no content or the limit is
// reached. The bar is the clock: the offer lasts the 8 s its width takes to shrink to 2.
void MainInGame::DecreaseProgressBar() {
    SceneObject* bar = tagged("ad_progressbar");
    // The button was enabled by the content-ready notification: content to offer.
    const bool content = QuizContinueAd::ContentReady();
    if (!content || Main::ads_already_shown >= Main::ad_limit) {
        continue_offer = ContinueOffer::None;
        DisableRewardedAdButton();
        if (bar) bar->set_active(false);
        return;
    }
    // Must precede EnableRewardedAdButton, which enables the button only if the offer is already
    // Running.
    continue_offer = ContinueOffer::Running;
    if (bar) bar->set_active(true);
    EnableRewardedAdButton();
    if (SceneObject* sprite = progress_bar.get())
        ui::tween_width(*sprite, 2, 8).on_finished([] {
            // Only an offer that nobody took expires. Showing is left alone, since the
            // advertisement's dismissal needs that state to grant the continue.
            if (continue_offer == ContinueOffer::Running) continue_offer = ContinueOffer::None;
            DisableRewardedAdButton();
        });
}

void MainInGame::ContinueOfferTaken() {
    // The state changes before the countdown is stopped, so a shrink that ends now finds Showing
    // and does not cancel the continue.
    continue_offer = ContinueOffer::Showing;
    DisableRewardedAdButton();
    if (SceneObject* sprite = progress_bar.get()) ui::remove_tween(*sprite, ui::TweenKind::Width);
}

void MainInGame::RestoreProgressBar() {
    // The bar is made whole for the next lose menu; the button waits for that menu's offer.
    SceneObject* sprite = progress_bar.get();
    auto* widget = platform::component_of<ui::Widget>(sprite);
    if (widget) widget->set_height(kBarHeight);
    // The shrink is removed before the width is set, otherwise it would go on from the restored
    // 500.
    if (sprite) ui::remove_tween(*sprite, ui::TweenKind::Width);
    if (widget) widget->set_width(kBarWidth);
}

void MainInGame::EnableRewardedAdButton() {
    // The button follows the offer's state, so a call outside Running turns it off instead of on.
    if (auto* button = rewarded_ad_button()) button->set_enabled(continue_offer == ContinueOffer::Running);
}

void MainInGame::DisableRewardedAdButton() {
    if (auto* button = rewarded_ad_button()) button->set_enabled(false);
}

bool MainInGame::RewardedAdButtonEnabled() {
    auto* button = rewarded_ad_button();
    return button && button->enabled();
}

// --- the guess buttons -------------------------------------------------------------------

// The other guess button is found as a sibling by name; both carry their tags too.
const platform::LayoutNeeds GuessClick::layout_needs = {
    platform::needs::tagged<ui::Label>("num_for_guess"),
    platform::needs::tagged("vs_true_symbol"),
    platform::needs::tagged("vs_false_symbol"),
    platform::needs::named<GuessClick>("button_more"),
    platform::needs::named<GuessClick>("button_less"),
};

void GuessClick::on_activated() {
    if (opened_) return;
    opened_ = true;
    // Each button keeps handles to both, itself included, so whichever is tapped can hide and show
    // the pair. This needs the two to share a parent.
    if (SceneObject* parent = object().parent()) {
        button_more = handle_of(parent->find_child("button_more"));
        button_less = handle_of(parent->find_child("button_less"));
    }
    platform::Scene& scene = object().scene();
    bottom_num = handle_of(scene.find_by_tag("num_for_guess"));
    true_symbol = handle_of(scene.find_by_tag("vs_true_symbol"));
    false_symbol = handle_of(scene.find_by_tag("vs_false_symbol"));
}

void GuessClick::SetButtonsScale(float scale, double duration) {
    for (const ObjectHandle* h : {&button_more, &button_less}) {
        SceneObject* button = h->get();
        if (!button) continue;
        if (duration > 0) {
            ui::tween_scale(*button, {scale, scale, scale}, duration);
        } else {
            // A duration of 0 sets the size at once. A scale tween still under way has to go
            // first, or it would overwrite that size on its next update.
            ui::remove_tween(*button, ui::TweenKind::Scale);
            button->set_local_scale({scale, scale, scale});
        }
    }
}

void GuessClick::OnClick() {
    // A button at size 0 is not there for the player: the guess in progress goes on. Under
    // the win or lose menu there is nothing to guess, nor once the player is leaving.
    if (object().local_scale().x <= 0 || MainInGame::end_menu_shown || MainInGame::leaving) return;
    // The guess is the player's action until its event is answered (ui::start_action); while
    // this button's last guess is still on its way, the buttons stay as they are.
    if (!ui::start_action(*this, ShowHiddenNum())) return;
    MainInGame::click_audio.Play();
    // Done only once the action was accepted. Size 0 also makes the check at the top refuse
    // further taps on either button until the next couple is ready.
    SetButtonsScale(0, 0);
}

// Counts the price up in 70 steps, then judges the guess and reports it. The first 69 steps add a
// seventieth each and the last prints the target itself: for 140 the label climbs by 2 to 138,
// then shows 140. The target is copied at the start, so later slide fills do not alter the count.
platform::Task<void> GuessClick::ShowHiddenNum() {
    const float target = Main::lastLoadedNum;
    SceneObject* num = bottom_num.get();
    if (num) num->set_active(true);
    set_label(bottom_num, "0");
    float shown = 0;
    for (int step = 1; step <= 70; ++step) {
        if (step < 70) shown += target / 70;
        set_label(bottom_num, fmt::format_number(step < 70 ? shown : target, "N", price_culture()));
        co_await platform::wait_seconds(0.001);
    }
    if (MainInGame::leaving) co_return;  // the player left during the reveal
    // Equal prices are right for both buttons.
    const bool right = object().tag() == "button_more"
                           ? (Main::newSlideHasBiggerNum || Main::newSlideHasEqualNum)
                           : (!Main::newSlideHasBiggerNum || Main::newSlideHasEqualNum);
    if (right)
        GuessedTrue();
    else
        GuessedFalse();
    // The mark's animation goes on during this wait, so the next couple may be ready before the
    // answer arrives. A tap on the same button is then refused by start_action.
    co_await PublishGuessEvent(right);
}

void GuessClick::GuessedTrue() {
    if (SceneObject* mark = true_symbol.get())
        ui::tween_scale(*mark, kFull, animation_duration).on_finished(on_component(this, &GuessClick::ScaleDownCurrentScore));
    MainInGame::IncreaseScore();
    MainInGame::guessed_true_audio.Play();
}

void GuessClick::GuessedFalse() {
    if (SceneObject* mark = false_symbol.get()) {
        // The action holds the mark's handle and not this component, as ShowLoseMenu is static and
        // needs just the mark. If the mark is gone with its scene, no menu is shown.
        ObjectHandle mark_handle = mark->handle();
        ui::tween_scale(*mark, kFull, animation_duration).on_finished([mark_handle] {
            if (SceneObject* m = mark_handle.get()) MainInGame::ShowLoseMenu(*m);
        });
    }
    MainInGame::guessed_false_audio.Play();
}

// The right-guess chain and the continue after a lost guess meet here. Tweens left on the marks
// are removed before the next step animates them again.
void GuessClick::ScaleDownCurrentScore() {
    if (SceneObject* mark = true_symbol.get()) ui::remove_tweens(*mark);
    if (SceneObject* mark = false_symbol.get()) ui::remove_tweens(*mark);
    if (current_score)
        ui::tween_scale(*current_score, kFull, animation_duration * 0.25)
            .on_finished(on_component(this, &GuessClick::CreateNewCouple));
    else
        CreateNewCouple();
}

void GuessClick::CreateNewCouple() {
    if (current_score) ui::remove_tween(*current_score, ui::TweenKind::Scale);
    // Hides the old price before the slides are refilled, so it is never seen beside the new
    // couple. ShowHiddenNum activates the label again.
    if (SceneObject* num = bottom_num.get()) num->set_active(false);
    if (SceneObject* mark = true_symbol.get())
        ui::tween_scale(*mark, kHidden, animation_duration).on_finished(on_component(this, &GuessClick::InitCoupleForming));
    else
        InitCoupleForming();
}

void GuessClick::InitCoupleForming() {
    if (SceneObject* mark = true_symbol.get()) ui::remove_tweens(*mark);
    if (SceneObject* mark = false_symbol.get()) ui::remove_tweens(*mark);
    start_task(LoadSlidesSync());
}

platform::Task<void> GuessClick::LoadSlidesSync() {
    // The couple after the last one of a batch reads the next batch: wait for a prefetch
    // still in flight rather than show the old batch's first slides again, but not for a
    // server that does not answer (the buttons stay hidden meanwhile, and nothing else
    // leads out of the quiz): after kPrefetchWaitSeconds the couple is formed from the
    // batch at hand, as after a failed prefetch.
    const double give_up = runtime().time() + kPrefetchWaitSeconds;
    while (LoadNextSlides::Loading() && runtime().time() < give_up) co_await platform::next_frame();
    // The player may have left during the wait, and the scene is about to be replaced.
    if (MainInGame::leaving) co_return;
    // The index still points at the previous down slide, which now moves to the top; only then
    // does it advance to the new down slide.
    if (topSlide) co_await topSlide->FillGameSlide(Main::lastLoadedSlideIndex);
    ++Main::lastLoadedSlideIndex;
    if (downSlide) co_await downSlide->FillGameSlide(Main::lastLoadedSlideIndex);
    if (auto scheduled = invoke(&GuessClick::ScaleUpButtons, animation_duration); !scheduled)
        log().warn("guess buttons: {}", scheduled.error());
    // The couple just filled ends its batch, so the next one is requested while the player is
    // still guessing, and positions restart at 0. If the difference is 5, the couple 4 and 5
    // triggers this and the next couple reads 0 and 1. Main::lastLoadedNum and the comparison
    // flags keep judging the couple on screen.
    if (Main::lastLoadedSlideIndex == Main::loadStep - Main::slidesLeftBeforeLoadNext) {
        start_task(LoadNextSlides::Prefetch());
        Main::lastLoadedSlideIndex = 0;
    }
}

void GuessClick::ScaleUpButtons() {
    // Due 0.6 s after the couple was formed: the win menu may have come meanwhile.
    if (MainInGame::end_menu_shown) return;
    SetButtonsScale(1, animation_duration * 0.5);
}

void GuessClick::ContinueGame() {
    // Cleared first, because ScaleUpButtons and OnClick refuse to act while it is set. The score
    // and the slide index are not touched: the run keeps its points and moves on to the next
    // couple.
    MainInGame::end_menu_shown = false;
    if (SceneObject* menu = MainInGame::lose_menu.get())
        ui::tween_position(*menu, MainInGame::kLoseMenuParked, 0.3);
    if (SceneObject* layer = MainInGame::fade.get())
        ui::tween_alpha(*layer, 0, 0.4).on_finished(on_component(this, &GuessClick::DisableFadeAfterVideo));
    else
        DisableFadeAfterVideo();
    // Runs beside the animations, so a slow server does not hold up the return to the game.
    start_task(PublishContinueEvent());
}

void GuessClick::DisableFadeAfterVideo() {
    // The menu needs 0.3 s to leave and the fade 0.4 s, so after a fade the bar is refilled when
    // it is already off-screen.
    MainInGame::RestoreProgressBar();
    if (SceneObject* layer = MainInGame::fade.get()) {
        ui::remove_tweens(*layer);
        layer->set_active(false);
    }
    // Once the wrong mark has shrunk, the run joins the chain of a right guess and forms a new
    // couple, without a point being added.
    if (SceneObject* mark = false_symbol.get())
        ui::tween_scale(*mark, kHidden, animation_duration * 0.5)
            .on_finished(on_component(this, &GuessClick::ScaleDownCurrentScore));
    else
        ScaleDownCurrentScore();
}

// Sent after the guess was scored, so a record set by this very guess is already in the highscore
// field.
platform::Task<void> GuessClick::PublishGuessEvent(bool guessed) {
    // The answer is not read.
    shell::net::ActionForm form{shell::net::kAction,
                                {"guessed", guessed ? "true" : "false"},
                                shell::net::kUID,
                                shell::net::kCode,
                                {"highscore", std::to_string(Main::highscore)}};
    co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.quiz), "guess", std::move(form),
                                    shell::net::kNoChecks);
}

platform::Task<void> GuessClick::PublishContinueEvent() {
    // The answer is not read.
    shell::net::ActionForm form{shell::net::kAction, shell::net::kUID, shell::net::kCode};
    co_await shell::net::PostAction(shell::Api::GenerateUrl(shell::Api::urls.quiz), "rewarded_continue",
                                    std::move(form), shell::net::kNoChecks);
}

// --- leaving ----------------------------------------------------------------------------------

const platform::LayoutNeeds BackToMenu::layout_needs = {platform::needs::tagged<ui::Widget>("fade")};

void BackToMenu::on_activated() {
    if (!fade) fade = handle_of(object().scene().find_by_tag("fade"));
}

void BackToMenu::OnClick() {
    // One way out per run: a second tap (or Esc) during the fade changes nothing.
    if (MainInGame::leaving) return;
    // Set before the fade: a reveal or slide wait that ends in the next 0.4 s then stops without
    // scoring or opening a menu.
    MainInGame::leaving = true;
    MainInGame::click_audio.Play();
    if (SceneObject* layer = fade.get()) {
        layer->set_active(true);
        ui::tween_alpha(*layer, 1, 0.4);
    }
    // The delay equals the length of the fade, so the scene changes when the screen is fully
    // dimmed.
    if (auto scheduled = invoke(&BackToMenu::LoadMenu, 0.4); !scheduled) log().warn("back to the menu: {}", scheduled.error());
}

void BackToMenu::LoadMenu() {
    if (auto loaded = runtime().load_scene("Categories"); !loaded) log().warn("menu not loaded: {}", loaded.error());
}

void ReloadLevel::OnClick() {
    MainInGame::click_audio.Play();
    // Raised before the load so that the menu scene finds it on opening. It is taken back if the
    // load fails; otherwise a later visit to the menu would start a run unasked.
    Main::reloading_flag = true;
    if (auto loaded = runtime().load_scene(0); !loaded) {
        Main::reloading_flag = false;
        log().warn("menu not loaded: {}", loaded.error());
    }
}

}  // namespace quiz
