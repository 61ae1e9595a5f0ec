/*
 * Both buttons answer a click by playing the same shared sound.
 */
#include "ads/games_services.h"

#include "shell/main_screen.h"

namespace ads {

void OpenLeaderBoard::OnClick() { shell::Main::clickAudio.Play(); }

void OpenAchievementsList::OnClick() { shell::Main::clickAudio.Play(); }

}  // namespace ads
