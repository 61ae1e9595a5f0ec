/*
 * Connects the quiz to the runtime and to the menu. Components are registered under the names that
 * layouts refer to, and a handler is set that turns a category tap into the start of a quiz.
 * install has to run before a scene with these components is loaded. The quiz keeps its state in
 * statics that outlive a scene, and reset_state puts them back.
 */
#include "quiz/install.h"

#include "platform/ui/ui.h"
#include "quiz/continue_ad.h"
#include "quiz/game_screen.h"
#include "quiz/slides.h"
#include "quiz/start.h"
#include "shell/main_screen.h"
#include "shell/screens.h"

namespace quiz {

void register_components(platform::ComponentRegistry& r) {
    r.add<InitSlides>("InitSlides");
    r.add<StartGame>("StartGame");
    r.add<FillSlideWithData>("FillSlideWithData")
        .field("titleLabel", &FillSlideWithData::titleLabel)
        .field("numLabel", &FillSlideWithData::numLabel)
        .field("qualityLabel", &FillSlideWithData::qualityLabel)
        .field("color_blur", &FillSlideWithData::color_blur);
    // Only the members a layout fills are listed. The menus and labels held in static handles are
    // looked up by tag in on_activated instead.
    r.add<MainInGame>("MainInGame")
        .field("guessed_true_audio_public", &MainInGame::guessed_true_audio_public)
        .field("guessed_false_audio_public", &MainInGame::guessed_false_audio_public)
        .field("click_audio_public", &MainInGame::click_audio_public)
        .field("topSlide", &MainInGame::topSlide)
        .field("downSlide", &MainInGame::downSlide)
        .field("topSlideHintLabel", &MainInGame::topSlideHintLabel)
        .field("downSlideHintLabel", &MainInGame::downSlideHintLabel);
    // current_score here is the scene object that is scaled back after a point, not the integer of
    // the same name in MainInGame.
    r.add<GuessClick>("GuessClick")
        .field("current_score", &GuessClick::current_score)
        .field("topSlide", &GuessClick::topSlide)
        .field("downSlide", &GuessClick::downSlide)
        .method("OnClick", &GuessClick::OnClick);
    r.add<BackToMenu>("BackToMenu").method("OnClick", &BackToMenu::OnClick);
    r.add<ReloadLevel>("ReloadLevel").method("OnClick", &ReloadLevel::OnClick);
    r.add<QuizContinueAd>("QuizContinueAd").method("OnClick", &QuizContinueAd::OnClick);
}

void install(platform::Runtime& runtime) {
    register_components(runtime.registry());
    shell::SelectCategory::startQuiz = [](shell::SelectCategory& selector) {
        // Looked up at each tap in the selector's own scene, since a pointer kept from install
        // time would not survive a scene change.
        auto* init = selector.object().scene().root().get_component_in_children<InitSlides>();
        if (!init) {
            selector.log().warn("quiz: no InitSlides in the menu scene");
            shell::Main::FadeOutScreen();
            return;
        }
        // One start per tap burst: the category takes no tap until this start has ended.
        platform::ui::start_action(selector, init->InitSlidesInfo());
    };
}

void reset_state() {
    LoadNextSlides::skinsItems.clear();
    MainInGame::instance = nullptr;
    MainInGame::current_score = 0;
    MainInGame::continue_offer = MainInGame::ContinueOffer::None;
    MainInGame::end_menu_shown = false;
    MainInGame::leaving = false;
    // Zero lasts only until the next quiz scene opens, where on_activated copies Main::highscore
    // into it.
    MainInGame::best_score = 0;
    for (shell::Sound* sound : {&MainInGame::guessed_true_audio, &MainInGame::guessed_false_audio, &MainInGame::click_audio})
        *sound = shell::Sound{};
    // The loop goes over addresses so that the statics themselves are emptied, not copies. A
    // handle added to MainInGame has to be added here too.
    for (platform::ObjectHandle* handle :
         {&MainInGame::currentScoreLabel, &MainInGame::bestScoreLabel, &MainInGame::loseMenuTitle, &MainInGame::win_menu,
          &MainInGame::fade, &MainInGame::lose_menu, &MainInGame::progress_bar, &MainInGame::gainedExpLabel,
          &MainInGame::gainedMoneyLabel})
        *handle = platform::ObjectHandle{};
    // Picture and address are cleared as a pair: an address left behind could match the next top
    // slide when there is no picture to show.
    MainInGame::guessed_slide_reusable_texture.reset();
    MainInGame::guessed_slide_reusable_url.clear();
    QuizContinueAd::quizPlacement.reset();
    InitSlides::currentMillisecond = InitSlides::DefaultMillisecond;
    // LoadNextSlides::loading_ counts the batch requests in flight: each request puts it back
    // when its task ends, also when the task is dropped with its component, so it is never
    // set here (a request still running would take it below zero).
}

}  // namespace quiz
