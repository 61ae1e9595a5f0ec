// Colour tables, category prefixes and the picture cache.

#include "fixture.h"
#include "shell/api.h"

namespace shell::testing {
namespace {

// Every test here begins on a running main screen: SetUp stores a user, scripts the session,
// starts the runtime and lets it run before the body begins. The tests then read the static tables
// and cache of UtilsCommon, ErrorsHandler, SuccessHandler and Main directly, or start
// LoadTextureWithCache as a task and step the runtime until the scripted HTTP answer has been
// handled. Those statics are shared state, so tests that count cache entries either clear the
// cache first or compare with a size taken beforehand.
class Utils : public ShellTest {
protected:
    void SetUp() override {
        StoredUser();
        ScriptSession();
        Start();
        Run(2);
    }
    // Looks the component up through the static object on each call and dereferences it unchecked,
    // so it may be used only while a main screen exists.
    Main& Shell() { return *Main::go.get()->get_component<Main>(); }
};

// The shared tables are built on every start of a main screen (a language switch reloads it):
// built again, not appended to, however often the screen starts.
TEST_F(Utils, SharedTablesKeepTheirSizeAcrossMainScreenStarts) {
    // SetUp has already started one main screen, so these sizes are the baseline. A table that was
    // appended to would show at the first reload: nine rarities would become 18.
    const std::size_t errors = ErrorsHandler::errorDescriptions.size();
    const std::size_t successes = SuccessHandler::successDescriptions.size();
    // Without these guards two empty tables would satisfy the equality checks in the loop and
    // prove nothing.
    ASSERT_GT(errors, 0u);
    ASSERT_GT(successes, 0u);
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(runtime->load_scene(0));
        Run(0.5);
        EXPECT_EQ(UtilsCommon::rarities.size(), 9u);
        EXPECT_EQ(UtilsCommon::raritiesWithAlpha.size(), 9u);
        EXPECT_EQ(UtilsCommon::withdrawalStatuses.size(), 5u);
        EXPECT_EQ(ErrorsHandler::errorDescriptions.size(), errors);
        EXPECT_EQ(SuccessHandler::successDescriptions.size(), successes);
    }
}

TEST_F(Utils, RarityTablesHoldTheNineRaritiesInOrder) {
    const std::pair<const char*, unsigned> expected[] = {
        {"mythical", 0x8847FF}, {"legendary", 0xD32CE6}, {"rare", 0x4B69FF},    {"common", 0xB0C3D9},
        {"ancient", 0xEB4B4B},  {"uncommon", 0x5E98D9},  {"immortal", 0xE4AE39}, {"unusual", 0x8650AC},
        {"default", 0x6F6F6F}};
    // The loop below indexes both tables up to 8, so a wrong size has to end the test here instead
    // of reading past the end.
    ASSERT_EQ(UtilsCommon::rarities.size(), 9u);
    ASSERT_EQ(UtilsCommon::raritiesWithAlpha.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(UtilsCommon::rarities[i].title, expected[i].first);
        EXPECT_EQ(UtilsCommon::rarities[i].color, RgbColor(expected[i].second));
        EXPECT_EQ(UtilsCommon::raritiesWithAlpha[i].title, expected[i].first);
        // Index i means the same rarity in both tables; the entries differ only in the 75 given to
        // RgbColor, so reordering one table means reordering the other.
        EXPECT_EQ(UtilsCommon::raritiesWithAlpha[i].color, RgbColor(expected[i].second, 75));
    }
    // An unknown title yields null and does not fall back to the "default" entry, so callers have
    // to handle null.
    EXPECT_EQ(UtilsCommon::FindRarity(UtilsCommon::rarities, "arcana"), nullptr);
}

TEST_F(Utils, WithdrawalStatusesTakeTheLanguageOfTheirScreen) {
    using S = Withdrawals::StatusEnum;
    struct Row {
        S status;
        const char* en;
        const char* ru;
        unsigned rgb;
    };
    const Row rows[] = {{S::CREATED, "Processing", "В обработке", 0x5C00FF},
                        {S::TRADING, "Trade sent", "Трейд отправлен", 0xE89A00},
                        {S::DECLINED, "Declined", "Отклонено", 0x000000},
                        {S::RESOLVED, "Succeded", "Успешно", 0x189C14},
                        {S::PROBLEMS, "STEAM acc issue", "См. настройки STEAM", 0xEE4040}};
    for (const char* language : {"English", "Русский"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        // Built when a main screen starts, in the language of that moment.
        ASSERT_TRUE(runtime->load_scene(0));
        Run(0.5);
        ASSERT_EQ(UtilsCommon::withdrawalStatuses.size(), 5u);
        for (const Row& row : rows) {
            // Entries are found by status and not by index, so this test leaves the order of the
            // table open.
            const auto* entry = UtilsCommon::FindWithdrawalStatus(row.status);
            ASSERT_NE(entry, nullptr);
            // Wrapping the language in string_view compares the characters; comparing two const
            // char* values would compare addresses. The colour checked next is the same in both
            // languages.
            EXPECT_EQ(entry->title, std::string_view(language) == "English" ? row.en : row.ru);
            EXPECT_EQ(entry->color, RgbColor(row.rgb));
        }
    }
}

TEST_F(Utils, RouletteNumbersAreGreenBlackOrRed) {
    EXPECT_EQ(UtilsCommon::GetRouletteItemColor(0), RgbColor(0x189C14));
    EXPECT_EQ(UtilsCommon::GetRouletteItemColor(7), RgbColor(0x000000));
    EXPECT_EQ(UtilsCommon::GetRouletteItemColor(36), RgbColor(0xFF0000));
}

TEST_F(Utils, CategoryPrefixesCarryTheirColourAndBlank) {
    using C = Inventory::CategoryEnum;
    SetLanguage("English");
    // A normal item gets an empty prefix, with no blank and no colour tag, so a caller can put the
    // prefix in front of a name without testing the category.
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::Normal), "");
    // The blank sits inside the colour tag, before the closing [-], so the item name can follow
    // directly and still be separated from the prefix.
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::StatTrak), "[D1740A]StatTrak [-]");
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::Souvenir), "[FFDC00]Souvenir [-]");
    // No scene is reloaded here, yet the next label is Russian: category labels follow the
    // language at the time of the call, unlike the withdrawal statuses, which are built at screen
    // start. StatTrak reads the same in both languages.
    SetLanguage("Русский");
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::Souvenir), "[FFDC00]Сувенирный [-]");
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::StatTrak), "[D1740A]StatTrak [-]");
}

// On every colour the game puts behind a text (rarities, roulette numbers, withdrawal states,
// the side menu's two colours) the chosen text colour and the category prefixes reach 4.5:1.
TEST_F(Utils, TextsReadOnEveryColourBehindThem) {
    using C = Inventory::CategoryEnum;
    // Each colour is paired with a name that SCOPED_TRACE prints, so a failure tells which
    // background was hard to read.
    std::vector<std::pair<std::string, platform::Color>> backgrounds;
    for (const auto& rarity : UtilsCommon::rarities) backgrounds.emplace_back(rarity.title, rarity.color);
    for (int number : {0, 7, 8}) backgrounds.emplace_back("number " + std::to_string(number), UtilsCommon::GetRouletteItemColor(number));
    for (const auto& status : UtilsCommon::withdrawalStatuses) backgrounds.emplace_back(status.title, status.color);
    backgrounds.emplace_back("menu resting", SideMenuNavigation::kRestingColor);
    backgrounds.emplace_back("menu chosen", SideMenuNavigation::kChosenColor);
    // Nine rarities, three roulette numbers, five statuses and two menu colours make 19. The bound
    // keeps an empty table from silently shrinking the test.
    ASSERT_GE(backgrounds.size(), 9u + 3 + 5 + 2);
    platform::SceneObject& probe = runtime->scene()->root().create_child("probe");
    auto& label = probe.add_component<ui::Label>();
    for (const auto& [name, color] : backgrounds) {
        SCOPED_TRACE(name);
        // The label goes back to white each round, so a text colour chosen for the previous
        // background cannot carry over and make this one pass.
        label.set_color({1, 1, 1, 1});
        UtilsCommon::ColorTextFor(&probe, color);
        // With a background as second argument the prefixes may leave their usual colours to stay
        // readable; the text itself must not change, which the plain_text check confirms with the
        // tags stripped.
        label.set_text(UtilsCommon::GetCategoryLabel(C::StatTrak, color) + UtilsCommon::GetCategoryLabel(C::Souvenir, color) + "AK-47");
        EXPECT_TRUE(ReadsOn(&probe, color));
        EXPECT_EQ(label.plain_text(), "StatTrak Souvenir AK-47");
    }
    // On the dark screen the prefixes keep their own colours.
    EXPECT_EQ(UtilsCommon::GetCategoryLabel(C::StatTrak, RgbColor(0x000000)), "[D1740A]StatTrak [-]");
}

TEST_F(Utils, CachedPictureIsPlacedWithoutADownload) {
    SceneObject& cells = runtime->scene()->root().create_child("Cells");
    SceneObject& first = cells.create_child("a");
    // The size of the cell's sprite is the box the picture is fitted into.
    first.add_component<ui::Sprite>().set_size(200, 100);
    SceneObject& second = cells.create_child("b");
    second.add_component<ui::Sprite>().set_size(200, 100);
    http->script("/pic.png", FakeAnswer::image(picture(40, 10)));
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/pic.png", first));
    // The first download has to finish before the second lookup starts; otherwise the second cell
    // would wait on the running download and the cache hit would go untested.
    Run(0.1);
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/pic.png", second, 12));
    Run(0.1);
    EXPECT_EQ(http->requests_to("/pic.png").size(), 1u);
    ASSERT_EQ(second.child_count(), 1u);
    auto* widget = second.child(0)->get_component<ui::TextureWidget>();
    EXPECT_EQ(widget->depth(), 12);
    EXPECT_EQ(widget->shader(), "Unlit/Transparent Colored");
    // Fitted inside the 200 x 100 cell, keeping the 4:1 shape.
    EXPECT_FLOAT_EQ(widget->width(), 200);
    // A 40 x 10 picture could grow 200/40 = 5 times in width and 100/10 = 10 times in height; the
    // smaller factor wins, giving 200 x 50.
    EXPECT_FLOAT_EQ(widget->height(), 50);
    // The first call passed no depth, so it shows the default of 8, while the second shows the 12
    // it was given.
    EXPECT_EQ(first.child(0)->get_component<ui::TextureWidget>()->depth(), 8);
}

TEST_F(Utils, FailedDownloadAddsNothing) {
    SceneObject& cell = runtime->scene()->root().create_child("Cell");
    // The cache may already hold pictures from the start of the main screen, so the test compares
    // with this count and not with zero.
    const std::size_t before = Main::allPreloadedTextures.size();
    http->script("/broken.png", FakeAnswer::garbage());
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/broken.png", cell));
    Run(0.1);
    EXPECT_EQ(cell.child_count(), 0u);
    EXPECT_EQ(Main::allPreloadedTextures.size(), before);
}

TEST_F(Utils, CellDestroyedDuringTheDownloadGetsNothing) {
    SceneObject& cell = runtime->scene()->root().create_child("Cell");
    // The delay keeps the request unanswered until after the cell is destroyed below.
    http->script("/late.png", FakeAnswer::image(picture()).delayed_polls(3));
    // The task belongs to the main component and not to the cell, so destroying the cell does not
    // stop it. The picture still reaches the cache, but the task must notice that its target is
    // gone.
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/late.png", cell));
    cell.destroy();
    Run(0.2);
    EXPECT_NE(UtilsCommon::FindPreloadedTexture("http://127.0.0.1:1/late.png"), nullptr);
}

TEST_F(Utils, PicturesLoadedOneAfterAnotherNeverFillTheCacheBeyond101) {
    SceneObject& cell = runtime->scene()->root().create_child("Cell");
    for (int i = 0; i < 150; ++i) {
        http->script("/p" + std::to_string(i) + ".png", FakeAnswer::image(picture()));
        Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/p" + std::to_string(i) + ".png", cell));
        // Two steps let each download land before the next lookup. Every lookup then trims the
        // cache to 100 entries and its own picture makes 101, which is where the limit comes from.
        Step();
        Step();
        ASSERT_LE(Main::allPreloadedTextures.size(), 101u) << i;
    }
    EXPECT_EQ(Main::allPreloadedTextures.size(), 101u);
    // New pictures go to the back, so the last one loaded, number 149, has to be there.
    EXPECT_EQ(Main::allPreloadedTextures.back().uniqueKey, "http://127.0.0.1:1/p149.png");
}

TEST_F(Utils, OverlappingDownloadsGrowTheCacheUntilTheNextLookup) {
    SceneObject& cell = runtime->scene()->root().create_child("Cell");
    // An empty cache makes the count exactly 150 and lets the entry left at the front be worked
    // out.
    Main::allPreloadedTextures.clear();
    for (int i = 0; i < 150; ++i) {
        http->script("/o" + std::to_string(i) + ".png", FakeAnswer::image(picture()));
        Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/o" + std::to_string(i) + ".png", cell));
    }
    Run(0.1);
    // All lookups ran before any picture arrived, so none found anything to trim, and arriving
    // pictures do not trim the cache themselves.
    ASSERT_EQ(Main::allPreloadedTextures.size(), 150u);
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/o149.png", cell));
    // No step lies between the start of the task and this check, so the trimming happens within
    // start_task itself. Going from 150 to 100 drops the 50 oldest entries, o0 to o49, which
    // leaves o50 at the front.
    EXPECT_EQ(Main::allPreloadedTextures.size(), 100u);
    EXPECT_EQ(Main::allPreloadedTextures.front().uniqueKey, "http://127.0.0.1:1/o50.png");
}

// Cells of one address, started together as a grid starts them: one request, and every cell
// shows the one picture (one texture for the renderer to upload).
TEST_F(Utils, CellsOfOneAddressShareOneDownload) {
    SceneObject& grid = runtime->scene()->root().create_child("Grid");
    std::vector<SceneObject*> cells;
    for (int i = 0; i < 40; ++i) cells.push_back(&grid.create_child("Cell" + std::to_string(i)));
    // The delayed answer keeps the download in flight while all 40 lookups start, so the later
    // ones must join it and cannot be served from the cache.
    http->script("/shared.png", FakeAnswer::image(picture()).delayed_polls(3));
    for (SceneObject* cell : cells)
        Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/shared.png", *cell));
    Run(0.2);
    EXPECT_EQ(http->requests_to("/shared.png").size(), 1u);
    const platform::Texture* shown = nullptr;
    for (SceneObject* cell : cells) {
        ASSERT_EQ(cell->child_count(), 1u) << cell->name();
        const auto& texture = cell->child(0)->get_component<ui::TextureWidget>()->texture();
        // The first cell's texture becomes the reference for the rest. Pointers are compared, so
        // an equal copy of the picture would fail.
        if (shown == nullptr) shown = texture.get();
        EXPECT_EQ(texture.get(), shown) << cell->name();
    }
    int entries = 0;
    for (const auto& entry : Main::allPreloadedTextures) entries += entry.uniqueKey == "http://127.0.0.1:1/shared.png";
    EXPECT_EQ(entries, 1);
    // The in-flight record has to go once the download ends, or a later lookup could wait for
    // something already finished.
    EXPECT_TRUE(UtilsCommon::downloadsInFlight.empty());
}

TEST_F(Utils, FailedSharedDownloadFillsNoCellAndIsNotCached) {
    SceneObject& grid = runtime->scene()->root().create_child("Grid");
    std::vector<SceneObject*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(&grid.create_child("Cell" + std::to_string(i)));
    http->script("/gone.png", FakeAnswer::http_status(404).delayed_polls(3));
    for (SceneObject* cell : cells)
        Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/gone.png", *cell));
    Run(0.2);
    // The four waiting cells do not each retry when the shared download fails; one request serves
    // all five, even for a 404.
    EXPECT_EQ(http->requests_to("/gone.png").size(), 1u);
    for (SceneObject* cell : cells) EXPECT_EQ(cell->child_count(), 0u) << cell->name();
    EXPECT_EQ(UtilsCommon::FindPreloadedTexture("http://127.0.0.1:1/gone.png"), nullptr);
    EXPECT_TRUE(UtilsCommon::downloadsInFlight.empty());

    // Not cached: the next lookup asks again, and its picture arrives.
    http->rescript("/gone.png", "", FakeAnswer::image(picture()));
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/gone.png", *cells[0]));
    Run(0.2);
    // One failed request and one new one. This also shows that the failure left no in-flight
    // record for the new lookup to wait on.
    EXPECT_EQ(http->requests_to("/gone.png").size(), 2u);
    EXPECT_EQ(cells[0]->child_count(), 1u);
}

// The screen whose lookup started the download is left mid-download (its component goes,
// and its task with it): the cells waiting for that download still get the picture.
TEST_F(Utils, WaitingCellsOutliveTheScreenThatStartedTheDownload) {
    SceneObject& left = runtime->scene()->root().create_child("LeftScreen");
    // A bare component is enough here; it exists to own the task, so that destroying its object
    // ends the task.
    auto& owner = left.add_component<platform::Component>();
    SceneObject& leftCell = left.create_child("Cell");
    SceneObject& cell = runtime->scene()->root().create_child("Cell");
    http->script("/slow.png", FakeAnswer::image(picture()).delayed_polls(3));
    // The order of the two starts matters: the owner's lookup comes first and begins the download,
    // so the main screen's lookup is the one that waits.
    owner.start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/slow.png", leftCell));
    Shell().start_task(UtilsCommon::LoadTextureWithCache("http://127.0.0.1:1/slow.png", cell));
    Step();
    left.destroy();
    Run(0.3);
    EXPECT_EQ(cell.child_count(), 1u);
    EXPECT_NE(UtilsCommon::FindPreloadedTexture("http://127.0.0.1:1/slow.png"), nullptr);
    EXPECT_TRUE(UtilsCommon::downloadsInFlight.empty());
}

TEST(Api, UrlsAreTheHostTheVersionAndThePath) {
    struct Case {
        const char* host;
        bool taken;
    };
    const Case cases[] = {
        {"https://game.example/skins/api/", true},
        {"http://127.0.0.1:8080/skins/api/", true},
        {"https://game.example/prefix/skins/api/", true},
        {"https://game.example/skins/api", false},
        {"https://game.example/api/", false},
        {"https://game.example/skins/api/?x=1", false},
        {"http://game.example/skins/api/", false},
        {"https://user:pw@game.example/skins/api/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // A known host is set before each case, so a refused one can be seen to leave the earlier
        // host in force.
        ASSERT_TRUE(Api::SetApiHost("https://before.example/skins/api/"));
        EXPECT_EQ(bool(Api::SetApiHost(c.host)), c.taken);
        const std::string host = c.taken ? c.host : "https://before.example/skins/api/";
        EXPECT_EQ(Api::GenerateUrl(Api::urls.user), host + "v11/user.php");
        EXPECT_EQ(Api::GenerateUrl(Api::urls.getSettings), host + "v11/settings.php");
    }
}

}  // namespace
}  // namespace shell::testing
