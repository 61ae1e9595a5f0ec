#pragma once
// Profile: the profile panel of the home section. It shows the saved trade link (the
// trading account real-case skins are sent to) and saves an edited one; the server checks
// the link and answers with the updated user record.

#include "platform/core/task.h"
#include "platform/scene/scene.h"

namespace rewards {

class Profile : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // The object tagged "trade_link_input" (its text input), found each time the panel is shown.
    static inline platform::ObjectHandle tradeLinkInput;

    // The save button: a click, then the save.
    void ExtCallSaveProfile();
    // "saveProfile": the typed link goes as it is; "saved" shows only for an answer that reads
    // as a user record. A refused link keeps the typed text for correcting.
    platform::Task<void> SaveProfileCoroutine();

    // Shows the saved link; an empty saved link leaves whatever the input holds.
    void on_activated() override;
};

}  // namespace rewards
