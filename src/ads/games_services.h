#pragma once
// Hooks for a games-services platform: the identifiers of its leaderboards, events and
// achievements, and the two buttons of the home section that would open its lists. Nothing
// refers to the identifiers yet; their values are placeholders until the game is registered
// with such a platform. The buttons only click.

#include "platform/scene/scene.h"

namespace ads {

struct GPGSIds {
    // Leaderboards
    static constexpr const char* leaderboard_highscores_top = "leaderboard_highscores_top";
    static constexpr const char* leaderboard_experience = "leaderboard_experience";
    static constexpr const char* leaderboard_top_balance = "leaderboard_top_balance";
    static constexpr const char* leaderboard_inventory_cost = "leaderboard_inventory_cost";
    // Events
    static constexpr const char* event_pair_guessed_true = "event_pair_guessed_true";
    static constexpr const char* event_pair_guessed_false = "event_pair_guessed_false";
    static constexpr const char* event_rewarded_continue = "event_rewarded_continue";
    // Achievements
    static constexpr const char* achievement_good_day_to_play = "achievement_good_day_to_play";
    static constexpr const char* achievement_first_success = "achievement_first_success";
    static constexpr const char* achievement_magic_trick = "achievement_magic_trick";
    static constexpr const char* achievement_that_was_easy = "achievement_that_was_easy";
    static constexpr const char* achievement_play_hard = "achievement_play_hard";
    static constexpr const char* achievement_pro_in_skins = "achievement_pro_in_skins";
    static constexpr const char* achievement_fifty_club = "achievement_fifty_club";
    static constexpr const char* achievement_like_a_boss = "achievement_like_a_boss";
    static constexpr const char* achievement_skins_monster = "achievement_skins_monster";
    static constexpr const char* achievement_are_you_serious = "achievement_are_you_serious";
    static constexpr const char* achievement_point_of_begginer = "achievement_point_of_begginer";
    static constexpr const char* achievement_thats_not_real_anyway = "achievement_thats_not_real_anyway";
    static constexpr const char* achievement_amateur_tour = "achievement_amateur_tour";
    static constexpr const char* achievement_emergency_rescue = "achievement_emergency_rescue";
};

// The leaderboard button: a click sound, nothing else yet.
class OpenLeaderBoard : public platform::Component {
public:
    void OnClick();
};

// The achievements button: a click sound, nothing else yet.
class OpenAchievementsList : public platform::Component {
public:
    void OnClick();
};

}  // namespace ads
