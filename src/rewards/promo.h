#pragma once
// Promo: the promo section. Every player has a code of their own to share (shown read-only
// and copied to the clipboard) and may enter one other player's code once; an accepted
// code with a welcome bonus waiting collects it (10 credits) at once. Once a code has been
// entered, the entry is locked at every showing and its caption reads "promo_entered".

#include "platform/core/task.h"
#include "platform/scene/scene.h"

namespace platform::ui {
class Button;
class LocalizedLabel;
}  // namespace platform::ui

namespace rewards {

class Promo : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // Set in the layout.
    platform::ui::LocalizedLabel* enterLabel = nullptr;  // the entry's caption
    platform::ui::Button* enterButton = nullptr;         // sends the entered code

    // Found at each showing: the objects tagged "enter_promo_input" and "user_promo".
    static inline platform::ObjectHandle enterPromoInput;
    static inline platform::ObjectHandle userInput;

    // Locks the entry: read-only, no keyboard entry line, the enter button disabled.
    void DisablePromoInput();
    void ExtCallUsePromo();
    // "usePromo" with the code as typed.
    platform::Task<void> UsePromoCoroutine();
    // Puts the own code on the clipboard; "copied" shows only when the clipboard took it.
    void CopyPromoCode();

    void on_activated() override;
};

}  // namespace rewards
