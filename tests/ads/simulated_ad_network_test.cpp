// The demo's local ad network: delays on the clock, the presenter, the SQLite account.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ads/simulated_ad_network.h"
#include "recording_listener.h"

using namespace platform;
using namespace platform::ads;
using test_ads::RecordingListener;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Runs the simulated ad network on a manual clock and checks which callbacks a recording listener
// hears, and when. A test changes the settings first, then opens the network over a credits file
// in a temporary folder, connects, and steps time in frames that each poll the network. Callbacks
// arrive as strings in the listener's list, so time is run before that list is checked. The
// network is held by pointer, so tests can drop it and reopen it over the same file, or let a
// placement or a close callback outlive it.
struct SimulatedNetworkTest : ::testing::Test {
    ManualClock clock;
    HeadlessAdPresenter presenter{clock};
    SimulatedAdSettings settings;
    std::unique_ptr<SimulatedAdNetwork> net;
    RecordingListener heard;

    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's account.
        // The file gets a folder of its own, so removing the folder also removes whatever SQLite
        // puts next to the database.
        settings.credits_path = ::testing::TempDir() + "skins_ads_" + std::to_string(::getpid()) + "/credits.sqlite";
        std::filesystem::remove_all(std::filesystem::path(settings.credits_path).parent_path());
    }
    void TearDown() override {
        // The network goes first: its listener is declared after it and would otherwise be
        // destroyed before it, and its database should be closed before the folder is deleted.
        net.reset();
        std::filesystem::remove_all(std::filesystem::path(settings.credits_path).parent_path());
    }
    // Tests that need other settings set them before this call. The assertion returns from this
    // helper only, so after a failed open the test carries on with an empty net.
    void open() {
        auto opened = SimulatedAdNetwork::open(settings, clock, presenter);
        ASSERT_TRUE(opened) << opened.error();
        net = std::move(*opened);
        net->add_listener(&heard);
    }
    // Frames of 0.1 s; the last one lands on the end exactly.
    void run(double seconds) {
        const double end = clock.now() + seconds;
        while (clock.now() < end) {
            // The clock moves before the poll, so whatever falls due at the new time is handled in
            // the same frame. From zero, run(0.45) polls five times: at 0.1, 0.2, 0.3, 0.4 and
            // 0.45.
            clock.set(std::min(end, clock.now() + 0.1));
            net->poll();
        }
    }
    void connect() {
        net->connect();
        // Ends exactly on the delay, so the network has to count a deadline as reached when the
        // clock equals it.
        run(settings.connect_delay);
        ASSERT_TRUE(net->is_connected());
        // Drops the "connected" entry, so a test that starts here lists only its own events.
        heard.heard.clear();
    }
};

TEST_F(SimulatedNetworkTest, ConnectsAndHasContentReadyAfterItsDelays) {
    open();
    net->connect();
    // The two runs bracket the connect delay: still offline at 0.95 s, online at 1.05 s.
    run(0.95);
    EXPECT_FALSE(net->is_connected());
    run(0.1);
    EXPECT_TRUE(net->is_connected());

    PlacementPtr p = net->create_placement("free_case");
    p->request_content();
    // A request is answered in two steps. Its success comes between 0.45 and 0.55 s and makes the
    // content available; only later, within 1.55 s of the request, does it become ready to show.
    run(0.45);
    EXPECT_THAT(heard.heard, ElementsAre("connected"));
    run(0.1);
    EXPECT_THAT(heard.heard, ElementsAre("connected", "request success free_case"));
    EXPECT_TRUE(p->is_content_available());
    EXPECT_FALSE(p->is_content_ready());
    run(1.0);
    EXPECT_EQ(heard.heard.back(), "ready free_case");
    EXPECT_TRUE(p->is_content_ready());
}

TEST_F(SimulatedNetworkTest, ShownAdvertisementIsDismissedWhenThePresenterCloses) {
    settings.ad_seconds = 3.0;
    open();
    connect();
    PlacementPtr p = net->create_placement("quiz_continue");
    p->request_content();
    // Long enough for both the request and the loading to finish, since content is ready within
    // 1.55 s.
    run(1.7);
    p->show_content();
    EXPECT_TRUE(presenter.showing());
    // Showing uses up the content at once, not at dismissal, so another show needs another
    // request.
    EXPECT_FALSE(p->is_content_ready());
    // At 2.9 of the 3 seconds the last event is still the old "ready"; 0.2 s later the presenter
    // has closed and the dismissal is heard.
    run(2.9);
    EXPECT_EQ(heard.heard.back(), "ready quiz_continue");
    run(0.2);
    EXPECT_EQ(heard.heard.back(), "dismissed quiz_continue");
    EXPECT_EQ(heard.last_placement, p);
    EXPECT_FALSE(presenter.showing());
}

TEST_F(SimulatedNetworkTest, EmptyPlacementIsNeverReady) {
    // The request itself still succeeds for such a placement; it just never gets content, which is
    // why callers must ask for availability and not rely on the success callback.
    settings.failures.no_content = {"free_case"};
    open();
    connect();
    PlacementPtr p = net->create_placement("free_case");
    p->request_content();
    run(3.0);
    EXPECT_THAT(heard.heard, ElementsAre("request success free_case"));
    EXPECT_FALSE(p->is_content_available());
    // Showing without ready content must not reach the presenter.
    p->show_content();
    EXPECT_FALSE(presenter.showing());
}

TEST_F(SimulatedNetworkTest, OfferwallTaskAwardsCreditsOnceUnlessRepeatable) {
    // The number is the reward in credits, and the two flags are repeatable and completed.
    // "install" can pay once, "watch" any number of times.
    settings.tasks = {{"install", "Install", "Установите", 50, false, false}, {"watch", "Watch", "Посмотрите", 10, true, false}};
    open();
    connect();
    auto show_offerwall = [&] {
        PlacementPtr wall = net->create_placement("offerwall_placement");
        wall->request_content();
        run(1.7);
        wall->show_content();
        run(presenter.offerwall_seconds + 0.1);
        // Checked before the balance is requested, because the balance answer then becomes the
        // last entry.
        EXPECT_EQ(heard.heard.back(), "dismissed offerwall_placement");
        net->request_balance();
        run(0.3);
        return heard.heard.back();
    };
    // The headless player completes the first open task each time.
    EXPECT_EQ(show_offerwall(), "balance credits 50");
    EXPECT_TRUE(net->offerwall()[0].completed);
    // With "install" completed, the first open task is now "watch", so the balance goes from 50 to
    // 60 and then to 70.
    EXPECT_EQ(show_offerwall(), "balance credits 60");
    EXPECT_EQ(show_offerwall(), "balance credits 70");
    // A repeatable task is never marked completed; that flag would take it off the list of open
    // tasks.
    EXPECT_FALSE(net->offerwall()[1].completed);
}

TEST_F(SimulatedNetworkTest, CreditAccountPersistsAndRefusesOverspending) {
    open();
    // All five operations are queued before time moves, and their answers come in call order. The
    // balance goes 30, then 30 - 12 = 18; the three refused calls leave it there.
    net->award(30, "promo");
    net->spend(12);
    net->spend(100);
    net->spend(-1);
    net->award(-5);
    run(0.3);
    EXPECT_THAT(heard.heard, ElementsAre("awarded, credits 30", "spent, credits 18", "spend failed: not enough credits",
                                         "spend failed: amount must not be negative",
                                         "award failed: amount must be positive"));

    // Dropping the network closes the account, so the 18 credits heard below can only come from
    // the file.
    net.reset();
    heard.heard.clear();
    open();
    net->request_balance();
    run(0.3);
    EXPECT_THAT(heard.heard, ElementsAre("balance credits 18"));
}

TEST_F(SimulatedNetworkTest, CurrencyFailureSwitchesFailTheirOperationAndLeaveTheAccount) {
    open();
    net->award(40);
    run(0.3);
    heard.heard.clear();
    AdFailures failures;
    // Each switch fails one kind of operation, so all three are set to cover award, spend and
    // balance.
    failures.award_fails = failures.spend_fails = failures.balance_fails = true;
    net->set_failures(failures);
    net->award(10);
    net->spend(5);
    net->request_balance();
    run(0.3);
    EXPECT_THAT(heard.heard, ElementsAre("award failed: award refused (simulated failure)",
                                         "spend failed: spend refused (simulated failure)",
                                         "balance failed: balance refused (simulated failure)"));
    // Read straight from the account, since the balance request is itself set to fail. Neither the
    // refused award of 10 nor the refused spend of 5 changed the 40.
    EXPECT_EQ(*net->current_balance(), 40);
    // Switched off: the operations work again.
    net->set_failures({});
    heard.heard.clear();
    net->spend(5);
    run(0.3);
    EXPECT_THAT(heard.heard, ElementsAre("spent, credits 35"));
}

TEST_F(SimulatedNetworkTest, SlowContentIsReadyThatMuchLaterForItsPlacementOnly) {
    // The 20 seconds are added to the usual loading time of about 1.5 s, so this placement is
    // ready at roughly 21.5 s. The checks fall at 1.6, 21.4 and 21.6 s.
    settings.failures.slow_content = {{"quiz_continue", 20.0}};
    open();
    connect();
    PlacementPtr slow = net->create_placement("quiz_continue");
    PlacementPtr other = net->create_placement("free_case");
    slow->request_content();
    other->request_content();
    run(1.6);
    EXPECT_TRUE(other->is_content_ready());
    // Only the loading is slowed; the request succeeds at its usual time.
    EXPECT_TRUE(slow->is_content_available());
    EXPECT_FALSE(slow->is_content_ready());
    run(19.8);
    EXPECT_FALSE(slow->is_content_ready());
    run(0.2);
    EXPECT_TRUE(slow->is_content_ready());
}

TEST(AdFailures, SwitchesReadFromTheCommandLinesForm) {
    struct Case {
        const char* spec;
        bool ok;
    };
    // The seconds after a slow_content placement are optional, but if given they must be a number
    // above zero and below some limit, which 4000 exceeds. The account switches take no argument,
    // and no_content takes exactly one non-empty placement.
    const Case cases[] = {
        {"award", true}, {"spend", true}, {"balance", true}, {"no_content:free_case", true},
        {"slow_content:quiz_continue", true}, {"slow_content:quiz_continue:12.5", true},
        {"award:free_case", false},  // the account's, not a placement's
        {"no_content", false}, {"no_content:", false}, {"no_content:x:3", false}, {"slow_content:x:0", false},
        {"slow_content:x:-1", false}, {"slow_content:x:soon", false}, {"slow_content:x:4000", false},
        {"show", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        // A fresh object for each spec, so an accepted one cannot influence the next.
        AdFailures f;
        EXPECT_EQ(static_cast<bool>(f.add(c.spec)), c.ok);
    }
    // Specs add up when given to the same object, as with a switch repeated on the command line.
    // Without seconds, slow_content falls back to the default constant.
    AdFailures f;
    ASSERT_TRUE(f.add("slow_content:quiz_continue:12.5"));
    ASSERT_TRUE(f.add("slow_content:free_case"));
    ASSERT_TRUE(f.add("no_content:free_case"));
    ASSERT_TRUE(f.add("spend"));
    EXPECT_EQ(f.slow_content, (std::map<std::string, double>{{"free_case", AdFailures::kSlowContentSeconds}, {"quiz_continue", 12.5}}));
    EXPECT_EQ(f.no_content, std::set<std::string>{"free_case"});
    EXPECT_TRUE(f.spend_fails);
    EXPECT_FALSE(f.award_fails);
}

TEST_F(SimulatedNetworkTest, AwardBeyondTheLargestBalanceFails) {
    open();
    // Leaves 647 below the largest 32-bit signed value, 2147483647. The further 1000 would pass
    // it, so that award is refused as a whole and not cut down to fit.
    net->award(2147483000);
    net->award(1000);
    run(0.3);
    EXPECT_THAT(heard.heard, ElementsAre("awarded, credits 2147483000", "award failed: balance would overflow"));
}

TEST_F(SimulatedNetworkTest, CreditAccountFilesAreTheOwnersOnly) {
    ::umask(022);
    // Under a umask of 022 a new file would normally be readable by everyone, so the owner-only
    // mode checked below has to be set by the network itself.
    open();
    net->award(30, "promo");
    run(0.3);
    auto mode = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    for (const std::string& file : {settings.credits_path, settings.credits_path + "-wal", settings.credits_path + "-journal"}) {
        // Which side files SQLite keeps depends on its journal mode, so a missing one is skipped.
        if (!std::filesystem::exists(file)) continue;
        EXPECT_EQ(mode(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << file;
    }

    // One left readable by others (an older build made it so) is narrowed when it is opened.
    net.reset();
    std::filesystem::permissions(settings.credits_path, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    open();
    EXPECT_EQ(mode(settings.credits_path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SimulatedNetworkTest, UnopenableAccountFileIsAnError) {
    // SQLite cannot open a folder as a database. The static open is called directly, because the
    // fixture's helper would fail the test on an error.
    std::filesystem::create_directories(settings.credits_path);  // a folder where the file should be
    auto opened = SimulatedAdNetwork::open(settings, clock, presenter);
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error(), HasSubstr("credit account"));
}

// A presenter that keeps the close callback so it can be called after the network is gone.
struct KeepingPresenter : AdPresenter {
    // Nothing here ever calls this by itself; the test decides when the show ends.
    std::function<void()> closed;
    void show_ad(const Placement&, double, std::function<void()> on_closed) override { closed = std::move(on_closed); }
    void show_offerwall(const std::vector<OfferwallTask>&, std::function<void(const std::string&)>,
                        std::function<void()> on_closed) override {
        closed = std::move(on_closed);
    }
};

TEST_F(SimulatedNetworkTest, PresenterClosingAfterTheNetworkIsGoneDoesNothing) {
    KeepingPresenter keeping;
    // Opened by hand to pass the other presenter. No listener is added, since this test looks only
    // at the late callback.
    auto opened = SimulatedAdNetwork::open(settings, clock, keeping);
    ASSERT_TRUE(opened);
    net = std::move(*opened);
    connect();
    PlacementPtr p = net->create_placement("free_case");
    p->request_content();
    run(1.7);
    p->show_content();
    ASSERT_TRUE(keeping.closed);
    // Two things outlive the network here: the close callback held by the presenter and the
    // placement held by the test. Neither may reach back into the destroyed network.
    net.reset();
    keeping.closed();  // the app's overlay closes late
    EXPECT_FALSE(p->is_content_ready());
}

}  // namespace
