/*
 * Puts the game on a runtime by walking one constant table of folders, whose rows pair a function
 * that registers components with one that resets statics. The widget toolkit goes in first, then
 * the rows from top to bottom. The reset walks the same rows and needs no runtime, because it
 * touches only process-wide state.
 */
#include "game/install.h"

#include "ads/install.h"
#include "cases/install.h"
#include "inventory/install.h"
#include "platform/ui/ui.h"
#include "quiz/install.h"
#include "rewards/install.h"
#include "roulette/install.h"
#include "shell/register.h"
#include "squad/install.h"
#include "withdrawals/install.h"

namespace game {

namespace {

// Both pointers are called without a null check, so a row must supply both.
struct Folder {
    void (*install)(platform::Runtime&);
    void (*reset_state)();
};

// Every game folder, installed in this order after the widget toolkit; one line a folder.
constexpr Folder kFolders[] = {
    {shell::install, shell::reset_state},
    {ads::install, ads::reset_state},
    {inventory::install, inventory::reset_state},
    {cases::install, cases::reset_state},
    {squad::install, squad::reset_state},
    {roulette::install, roulette::reset_state},
    {withdrawals::install, withdrawals::reset_state},
    {quiz::install, quiz::reset_state},
    {rewards::install, rewards::reset_state},
};

}  // namespace

void install(platform::Runtime& runtime) {
    platform::ui::install(runtime);
    for (const Folder& folder : kFolders) folder.install(runtime);
}

void reset_state() {
    for (const Folder& folder : kFolders) folder.reset_state();
}

}  // namespace game
