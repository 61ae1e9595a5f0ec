// The promo section: entering another player's code, the welcome bonus that follows, and
// copying one's own code.

#include "rewards_fixture.h"

namespace shell::testing {
namespace {

using Promo = RewardsTest;

// Covers the promo section from the entry field to the clipboard, with scripted answers in place
// of the server. An accepted code updates the user record and, if the answer says a bonus waits,
// sets off a second request that collects it, awards the ads and locks the entry. The lock and
// caption are also worked out from the record when the section opens, so tests set the record
// first and open the section afterwards. This helper reads the caption's translation key, which
// doesn't depend on the language.
std::string CaptionKey(SceneObject* label) { return label->get_component<ui::LocalizedLabel>()->key(); }

TEST_F(Promo, EntryIsLockedAtEveryShowingOnceACodeWasEntered) {
    struct Case {
        const char* name;
        std::optional<std::string> entered;
        bool locked;
    };
    // An empty string counts as no code entered, just like an absent one.
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"empty", "", false},
        {"entered", "FRIEND1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlayer();
        UserControlller::currentUser.PromoEntered = c.entered;
        OpenPromo();
        auto* entry = Input("enter_promo_input");
        EXPECT_EQ(entry->value(), c.entered.value_or(""));
        EXPECT_EQ(entry->read_only(), c.locked);
        EXPECT_EQ(entry->hide_input(), c.locked);
        EXPECT_EQ(ButtonOf("enter_promo_button")->enabled(), !c.locked);
        EXPECT_EQ(CaptionKey(Tagged("enter_promo_label")), c.locked ? "promo_entered" : "enter_promo");
        if (c.locked) {
            EXPECT_EQ(LabelText(Tagged("enter_promo_label")), "Promo code entered");
        }
        // The own code, read-only.
        EXPECT_EQ(Input("user_promo")->value(), "PRM1");
        EXPECT_TRUE(Input("user_promo")->read_only());
        // The session is ended inside the loop because the next case starts its own, with the
        // section not yet shown.
        Stop();
    }
}

TEST_F(Promo, AcceptedCodeCollectsTheWelcomeBonusOnlyWhenOneWaits) {
    struct Case {
        int promo_bonus;
        bool collected;
    };
    // Of the three values only 3 leads to the collecting request; 0 and 2 end after usePromo. The
    // collecting answer itself carries 2.
    for (const Case c : {Case{3, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.promo_bonus);
        // Fresh fakes for each case make the counts below start from zero, so "one post" and "one
        // click" refer to this case alone.
        ads = std::make_shared<platform::ads::FakeAdSdk>();
        http = std::make_shared<platform::http::FakeHttpClient>();
        const std::string bonus = "\"PromoBonus\":" + std::to_string(c.promo_bonus);
        http->script("/user.php", "usePromo",
                     FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("PromoEntered":"FRIEND1",)" + bonus)));
        // Scripted even for the cases that must not collect; what they check is that no such
        // request was posted.
        http->script("/user.php", "getPromoBonus", FakeAnswer::ok(user_json("u-1", "c0de-secret", R"("PromoEntered":"FRIEND1","PromoBonus":2)")));
        audio = std::make_shared<platform::audio::RecordingAudioPlayer>();
        StartPlayer();
        OpenPromo();
        // The lower-case letters and the trailing space are deliberate: the text is posted as
        // typed, and the record then takes the server's spelling, "FRIEND1".
        Input("enter_promo_input")->set_value("friend1 ");
        Tap(Tagged("enter_promo_button"));
        EXPECT_TRUE(LoadingShown());
        Run(1);

        auto posts = Posts("usePromo");
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].field_names(), (std::vector<std::string>{"UID", "code", "promo", "action"}));
        EXPECT_EQ(posts[0].field("promo"), "friend1 ");
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(UserControlller::currentUser.PromoEntered, "FRIEND1");
        EXPECT_EQ(Posts("getPromoBonus").size(), c.collected ? 1u : 0u);
        EXPECT_EQ(ads->count("award 10 promo"), c.collected ? 1u : 0u);
        EXPECT_EQ(SuccessText(), c.collected ? "Welcome Bonus obtained for using promo-code." : "");
        // With 0 or 2 the record already holds the code, but the entry stays open for now; locking
        // at this point goes with the collected bonus.
        EXPECT_EQ(Input("enter_promo_input")->read_only(), c.collected);
        EXPECT_EQ(ButtonOf("enter_promo_button")->enabled(), !c.collected);
        // The caption changes at the next showing, not now.
        EXPECT_EQ(CaptionKey(Tagged("enter_promo_label")), "enter_promo");
        EXPECT_EQ(audio->count("clickIn"), 1u);
        Stop();
    }
}

TEST_F(Promo, RefusedOrFailedCodeLeavesTheEntryOpen) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* error_shown;
    };
    const Case cases[] = {
        {"invalid", FakeAnswer::ok(R"({"error":0})"), "Invalid promocode."},
        {"own code", FakeAnswer::ok(R"({"error":1})"), "You entered your own promo."},
        {"not available", FakeAnswer::ok(R"({"error":3})"), "Reward for promocode is non-available."},
        {"connection error", FakeAnswer::connection_error("refused"), ""},
        {"empty", FakeAnswer::ok(""), ""},
        {"undecodable", FakeAnswer::garbage(), ""},
        {"no identity", FakeAnswer::ok(R"({"PromoBonus":3})"), ""},
    };
    // One session runs through all the failures, so the entry has to stay usable for the next
    // attempt. The last answer has no identity but a PromoBonus of 3, the value that would
    // otherwise start the collection.
    StartPlayer();
    OpenPromo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http->clear_scripts();
        http->script("/user.php", "usePromo", c.answer);
        Input("enter_promo_input")->set_value("WRONG");
        Tap(Tagged("enter_promo_button"));
        Run(1);
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(ErrorText(), c.error_shown);
        EXPECT_TRUE(Posts("getPromoBonus").empty());
        EXPECT_EQ(UserControlller::currentUser.PromoEntered, "");
        EXPECT_EQ(UserControlller::currentUser.Code, "c0de-secret");
        EXPECT_FALSE(Input("enter_promo_input")->read_only());
        EXPECT_TRUE(ButtonOf("enter_promo_button")->enabled());
        Run(3.5);
        // Keeps an earlier error text from being read in the cases that expect none.
        At("ErrorNotification/Label")->get_component<ui::Label>()->set_text("");
    }
}

TEST_F(Promo, CopyPutsTheOwnCodeOnTheClipboardAndSaysSoOnlyWhenItWorked) {
    struct Case {
        const char* name;
        std::optional<std::string> own;
        bool refuse;
        const char* clipboard;
        const char* shown;
    };
    // An empty code still counts as a successful copy and is announced. In the refused case
    // "<untouched>" is the text the fresh clipboard held before the tap, which shows that nothing
    // was written.
    const Case cases[] = {
        {"own code", "PRM1", false, "PRM1", "Promocode copied to clipboard."},
        {"empty code", "", false, "", "Promocode copied to clipboard."},
        {"refused", "PRM1", true, "<untouched>", ""},
    };
    StartPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard = std::make_shared<ScriptedClipboard>();
        clipboard->refuse = c.refuse;
        // The replacement has to be registered before the tap, so that the copy reaches the
        // clipboard this case inspects.
        harness->services().set<platform::system::Clipboard>(clipboard);
        At("SuccessNotification/Label")->get_component<ui::Label>()->set_text("");
        // Leaving and reopening the section after the change lets it pick up the new code before
        // the copy.
        UserControlller::currentUser.Promo = c.own;
        OpenHome();
        OpenPromo();
        Tap(Tagged("copy_promo_button"));
        EXPECT_EQ(*clipboard->text(), c.clipboard);
        EXPECT_EQ(SuccessText(), c.shown);
        Run(3.5);
    }
    // The refused case shows the player no success text, but it must leave a trace in the log.
    EXPECT_TRUE(harness->logged("the clipboard is owned by another program"));
}

}  // namespace
}  // namespace shell::testing
