/*
 * Brings the menu up for a stored player and gives the rewards tests short ways to its widgets,
 * messages and requests. StartPlayer comes first: it scripts the session, starts the scene and
 * swaps in the scripted clipboard that the test keeps a handle to. The other helpers look things
 * up in that running scene at each call.
 */
#pragma once
// The menu scene with a returning player whose session is up, and the widgets of the
// rewards screens.

#include "../shell/fixture.h"
#include "platform/system/clipboard.h"

namespace shell::testing {

// A clipboard that can be told to refuse.
class ScriptedClipboard final : public platform::system::Clipboard {
public:
    platform::Status set_text(std::string_view text) override {
        // A refused copy leaves the earlier text in place.
        if (refuse) return platform::make_error("the clipboard is owned by another program");
        text_ = std::string(text);
        return platform::ok_status();
    }
    platform::Result<std::string> text() const override { return text_; }
    bool refuse = false;

private:
    // The marker tells a test that no copy got through, which an empty string could not.
    std::string text_ = "<untouched>";
};

class RewardsTest : public ShellTest {
protected:
    void StartPlayer(const std::string& user = user_json()) {
        SetLanguage("English");
        StoredUser();
        ScriptSession(user);
        Start();
        harness->services().set<platform::system::Clipboard>(clipboard);
        Run(1);
    }
    void OpenHome() { Tap(At("SideMenu/Grid/HomeButton")); }
    void OpenPromo() { Tap(At("SideMenu/Grid/PromoButton")); }

    // The tag must exist in the scene, because the found object is used without a check.
    ui::TextInput* Input(std::string_view tag) const { return Tagged(tag)->get_component<ui::TextInput>(); }
    ui::Button* ButtonOf(std::string_view tag) const { return Tagged(tag)->get_component<ui::Button>(); }
    std::string ErrorText() const { return LabelText(At("ErrorNotification/Label")); }
    std::string SuccessText() const { return LabelText(At("SuccessNotification/Label")); }
    std::vector<platform::http::FakeRequest> Posts(std::string_view action) const {
        return http->requests_to("/user.php", action);
    }

    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
};

}  // namespace shell::testing
