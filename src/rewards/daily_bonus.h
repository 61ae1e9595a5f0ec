#pragma once
// GetDailyBonus: the top bar's daily bonus button. The session enables the button when the
// user record shows a bonus due; a tap collects it into the money balance and disables the
// button until a later start finds another bonus due. A refused or failed collection leaves
// the button enabled.

#include "platform/core/task.h"
#include "platform/scene/scene.h"

namespace rewards {

class GetDailyBonus : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The tap: starts the "getDailyBonus" task. A second tap before the answer sends a second
    // request (the server refuses it).
    void OnClick();
    platform::Task<void> GetDailyBonusCoroutine();
};

}  // namespace rewards
