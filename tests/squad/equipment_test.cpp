// A soldier's equipment: the fill of the eight slot cells, taking a skin off, the picker and
// equipping from it, the look change, and what each failure leaves on screen.

#include "squad_fixture.h"

namespace squad::testing {
namespace {

namespace ui = platform::ui;

// Each string serves as the key in the soldier's JSON, the name of the cell object under Slots and
// the slot value sent to the server, so the spelling must match in all three.
const char* const kSlots[] = {"Pistol", "Rifle", "Smg", "Heavy", "KnifeLeft", "KnifeRight", "Sniper", "Gloves"};

// One skin record as JSON. The category decides the title prefix: 0 gives none, 1 gives Souvenir
// and 2 gives StatTrak, so the default skin reads "StatTrak Pistol | Glock". The price is a
// string, "12.5", which the cells show as "$ 12.50".
std::string skin_json(const std::string& id, const std::string& type = "Pistol", int category = 2) {
    return R"({"ID":")" + id + R"(","Image":"http://127.0.0.1:1/img/)" + id +
           R"(/92fx69fdpx2x","Name_en":"Glock","Name_ru":"Глок","Price":"12.5","Quality":"Field-Tested","Rarity":"rare","Type":")" +
           type + R"(","IsKnife":"0","Category":)" + std::to_string(category) + "}";
}

// A soldier with the given slot values (JSON texts); slots not named are left out.
std::string soldier_json(int power, const std::vector<std::pair<std::string, std::string>>& slots,
                         const std::string& look = "1") {
    // The look goes into the address of the full picture, so look "2" asks for full2.png. SetUp
    // scripts exactly the two looks used here.
    std::string body = R"({"ID":"1","Image":"http://127.0.0.1:1/img/soldier.png","ImageFull":"http://127.0.0.1:1/img/full)" +
                       look + R"(.png","Power":)" + std::to_string(power);
    // The value is inserted without quotes, so "null" becomes a JSON null and skin_json gives a
    // nested object. A plain string value would need its own quotes.
    for (const auto& [slot, value] : slots) body += R"(,")" + slot + R"(":)" + value;
    return body + "}";
}

// Opens the squad list with one soldier of power 35 and scripts the pictures beforehand; each test
// then scripts the squad.php actions it needs. Most go through OpenSoldier, act by tapping, let
// the runtime run so that the answer is handled, and check three things: the fields sent, the
// cells on screen and that the loading overlay is gone.
class EquipmentTest : public SquadTest {
protected:
    void SetUp() override {
        StartWithBalance("100");
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({35})));
        http->script("http://127.0.0.1:1/img/full1.png", FakeAnswer::image(shell::testing::picture()));
        // This picture is 4 high, which lets the look change test recognise it by its height.
        http->script("http://127.0.0.1:1/img/full2.png", FakeAnswer::image(shell::testing::picture(2, 4)));
        // Each id is scripted in both sizes because the equipment cells load the 40fx30f picture
        // and the picker loads the 92fx69f one.
        for (const char* id : {"11", "12", "13"}) {
            http->script(std::string("http://127.0.0.1:1/img/") + id + "/40fx30fdpx2x", FakeAnswer::image(shell::testing::picture()));
            http->script(std::string("http://127.0.0.1:1/img/") + id + "/92fx69fdpx2x", FakeAnswer::image(shell::testing::picture()));
        }
        OpenSquad();
    }
    // Needs the list on screen, since it taps the first soldier there. The answer is scripted
    // before the tap, and Run(1) leaves time for the fetch, the fill and the pictures that are not
    // delayed.
    void OpenSoldier(const std::string& answer) {
        http->script("/squad.php", "getSoldier", FakeAnswer::ok(answer));
        Tap(Cells().at(0));
        Run(1);
    }
    SceneObject* Cell(const char* slot) const { return At(std::string("Sections/Squad/Equipment/Slots/") + slot); }
    // The add and remove marks are switched by their alpha while their objects stay in place, so
    // visibility is read from the widget. A wrong path would dereference null.
    static float Alpha(SceneObject* cell, const char* path) {
        return cell->find_child(path)->get_component<ui::Widget>()->alpha();
    }
    // Reads the part's own active flag, so an inactive parent does not change the result.
    bool Shown(const char* part) const { return At(std::string("Sections/Squad/") + part)->active_self(); }
    // Pictures are added as children of their container, so the child count is the number of
    // pictures. A null container counts as 0.
    std::size_t PicturesIn(SceneObject* o) const { return o ? o->child_count() : 0; }
};

TEST_F(EquipmentTest, FillShowsFilledEmptyAndIdlessSlots) {
    // Three ways for a slot to be empty are covered: Rifle is null, Smg is an object without an
    // ID, and the other five are missing from the answer. Only Pistol counts as filled.
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("11")}, {"Rifle", "null"}, {"Smg", R"({"Name_en":"no id"})"}}));
    EXPECT_FALSE(Shown("List"));
    EXPECT_TRUE(Shown("Equipment"));
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "35 / 800");
    for (const char* slot : kSlots) {
        SCOPED_TRACE(slot);
        SceneObject* cell = Cell(slot);
        auto* handler = cell->get_component<EquipSkinClickHandler>();
        const bool filled = std::string(slot) == "Pistol";
        // Empty cells carry their slot name as well, because a tap on one has to tell the picker
        // which slot to ask for.
        EXPECT_EQ(handler->slot, slot);
        EXPECT_EQ(handler->full, filled);
        EXPECT_EQ(Alpha(cell, "imageBg/RemoveButton"), filled ? 1 : 0);
        EXPECT_EQ(Alpha(cell, "imageBg/Add"), filled ? 0 : 1);
        EXPECT_EQ(LabelText(cell->find_child("info/price")), filled ? "$ 12.50" : "");
        EXPECT_EQ(LabelText(cell->find_child("info/quality")), filled ? "Field-Tested" : "");
        EXPECT_EQ(cell->find_child("info/title")->get_component<ui::Label>()->plain_text(),
                  filled ? "StatTrak Pistol | Glock" : "");
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("info/title"), cell->get_component<ui::Widget>()->color()));
        EXPECT_EQ(PicturesIn(cell->find_child("imageBg/Container")), filled ? 1u : 0u);
    }
    EXPECT_TRUE(shell::testing::ColorNear(Cell("Pistol")->find_child("imageBg")->get_component<ui::Widget>()->color(),
                                          shell::RgbColor(0x4B69FF)));
    // The cells load the small picture; the record held carries the rewritten address.
    EXPECT_EQ(http->requests_to("http://127.0.0.1:1/img/11/40fx30fdpx2x").size(), 1u);
    EXPECT_TRUE(http->requests_to("http://127.0.0.1:1/img/11/92fx69fdpx2x").empty());
    // The address is changed in the held record itself, so any later code that reads Pistol->Image
    // gets the small picture and not the one the server sent.
    EXPECT_EQ(Soldier::soldier->Pistol->Image, "http://127.0.0.1:1/img/11/40fx30fdpx2x");
    EXPECT_EQ(PicturesIn(At("Sections/Squad/Equipment/Soldier/Container")), 1u);
    EXPECT_FALSE(LoadingShown());

    auto sent = http->requests_to("/squad.php", "getSoldier");
    ASSERT_EQ(sent.size(), 1u);
    // The comparison is with an ordered list, so adding, dropping or moving a request field fails
    // here.
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "soldierId"}));
    EXPECT_EQ(sent[0].field("soldierId"), "1");
}

TEST_F(EquipmentTest, TapOnAFilledCellTakesTheSkinOffAtOnce) {
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("11")}}));
    // The answer to removeItem is a whole soldier, and the screen is filled from it: the power of
    // 0 and the empty Pistol checked below both come from this record.
    http->script("/squad.php", "removeItem", FakeAnswer::ok(soldier_json(0, {{"Pistol", "null"}})));
    // Opening the soldier may have played sounds of its own; clearing them leaves only what the
    // tap on the cell causes.
    audio->played.clear();
    Tap(Cell("Pistol"));
    Run(1);
    EXPECT_EQ(audio->played, std::vector<std::string>{"clickOut"});
    auto sent = http->requests_to("/squad.php", "removeItem");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "soldierId", "slot"}));
    EXPECT_EQ(sent[0].field("slot"), "Pistol");
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "0 / 800");
    EXPECT_FALSE(Cell("Pistol")->get_component<EquipSkinClickHandler>()->full);
    EXPECT_EQ(Alpha(Cell("Pistol"), "imageBg/Add"), 1);
    EXPECT_EQ(Alpha(Cell("Pistol"), "imageBg/RemoveButton"), 0);
    EXPECT_EQ(LabelText(Cell("Pistol")->find_child("info/title")), "");
    EXPECT_EQ(PicturesIn(Cell("Pistol")->find_child("imageBg/Container")), 0u);
    EXPECT_FALSE(LoadingShown());
}

TEST_F(EquipmentTest, APictureStillLoadingWhenTheSkinComesOffStaysOut) {
    // Id 14 is not among those SetUp scripts, so its picture is set up here with a long delay. It
    // is still missing after OpenSoldier has run, which the first check confirms.
    http->script("http://127.0.0.1:1/img/14/40fx30fdpx2x", FakeAnswer::image(shell::testing::picture()).delayed_polls(150));
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("14")}}));
    EXPECT_EQ(PicturesIn(Cell("Pistol")->find_child("imageBg/Container")), 0u);  // still on its way
    http->script("/squad.php", "removeItem", FakeAnswer::ok(soldier_json(0, {{"Pistol", "null"}})));
    Tap(Cell("Pistol"));
    // The longer run gives the late picture time to arrive. By then the cell is empty, and the
    // picture must not be placed in it.
    Run(3);
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "0 / 800");
    EXPECT_EQ(PicturesIn(Cell("Pistol")->find_child("imageBg/Container")), 0u);
    // The soldier's own picture must still be there exactly once: the refill may neither lose it
    // nor add a second one.
    EXPECT_EQ(PicturesIn(At("Sections/Squad/Equipment/Soldier/Container")), 1u);
}

TEST_F(EquipmentTest, PickerOpensForAnEmptySlotAndEquipsTheChosenSkin) {
    OpenSoldier(soldier_json(10, {}));
    http->script("/squad.php", "getFilteredInventory",
                 FakeAnswer::ok("[" + skin_json("12", "Rifle", 0) + "," + skin_json("13", "Rifle", 1) + "]"));
    // The answer is scripted ahead of the choice, with skin 13 in Rifle and a power of 45, so the
    // later checks show that the screen takes both from the server.
    http->script("/squad.php", "setItem", FakeAnswer::ok(soldier_json(45, {{"Rifle", skin_json("13", "Rifle", 1)}})));
    Tap(Cell("Rifle"));
    Run(1);
    EXPECT_TRUE(Shown("Picker"));
    // The dark fade lies behind the picker, and it must be almost gone again once the skin is
    // equipped.
    EXPECT_GT(SpriteAlpha(shell::Main::fade), 0.79f);
    auto asked = http->requests_to("/squad.php", "getFilteredInventory");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "slot"}));
    EXPECT_EQ(asked[0].field("slot"), "Rifle");

    SceneObject* picker = Tagged("filtered_inventory");
    ASSERT_EQ(picker->child_count(), 2u);
    // The second cell is the one tapped later. Picking the first could not tell a cell's own skin
    // id from one that is always taken from the top of the list.
    SceneObject* second = picker->child(1);
    EXPECT_EQ(second->get_component<SetSkinToSlot>()->slot, "Rifle");
    EXPECT_EQ(second->get_component<SetSkinToSlot>()->skinId, "13");
    EXPECT_EQ(LabelText(second->find_child("price")), "$ 12.50");
    EXPECT_EQ(LabelText(second->find_child("Container/quality")), "Field-Tested");
    EXPECT_EQ(second->find_child("rarityBg/title")->get_component<ui::Label>()->plain_text(), "Souvenir Rifle | Glock");
    for (SceneObject* cell : {picker->child(0), second}) {
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("rarityBg/title"),
                                            cell->find_child("rarityBg")->get_component<ui::Widget>()->color()));
        EXPECT_TRUE(shell::testing::ReadsOn(cell->find_child("price"),
                                            cell->find_child("priceBg")->get_component<ui::Widget>()->color()));
    }
    EXPECT_EQ(LabelText(picker->child(0)->find_child("rarityBg/title")), "Rifle | Glock");
    // The picker loads the picture address as sent.
    EXPECT_EQ(http->requests_to("http://127.0.0.1:1/img/13/92fx69fdpx2x").size(), 1u);
    EXPECT_FALSE(LoadingShown());

    Tap(second);
    // There is no Run between the tap and this check: the picker closes at once and does not wait
    // for the answer to setItem.
    EXPECT_FALSE(Shown("Picker"));
    EXPECT_TRUE(Shown("Equipment"));
    Run(1);
    auto set = http->requests_to("/squad.php", "setItem");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "slot", "skinId", "soldierId"}));
    EXPECT_EQ(set[0].field("slot"), "Rifle");
    EXPECT_EQ(set[0].field("skinId"), "13");
    EXPECT_EQ(set[0].field("soldierId"), "1");
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "45 / 800");
    EXPECT_TRUE(Cell("Rifle")->get_component<EquipSkinClickHandler>()->full);
    EXPECT_LT(SpriteAlpha(shell::Main::fade), 0.01f);
    EXPECT_FALSE(LoadingShown());
}

TEST_F(EquipmentTest, EmptyPickerLaysOutAndItsBackButtonLeadsBack) {
    OpenSoldier(soldier_json(10, {}));
    // An empty list, an empty body, a lost connection and an error reply must all lead to the same
    // place: an open picker without cells, no overlay and a working way back.
    for (const FakeAnswer& answer : {FakeAnswer::ok("[]"), FakeAnswer::ok(""), FakeAnswer::connection_error(),
                                     FakeAnswer::ok(R"({"error":2})")}) {
        SCOPED_TRACE(answer.body);
        // Drops the answer of the previous round, so that each round gets only its own.
        http->clear_scripts();
        http->script("/squad.php", "getFilteredInventory", answer);
        Tap(Cell("Gloves"));
        Run(1);
        EXPECT_TRUE(Shown("Picker"));
        EXPECT_EQ(Tagged("filtered_inventory")->child_count(), 0u);
        EXPECT_FALSE(LoadingShown());
        // The text of the empty label is checked only for a real empty list; the three failures
        // are held just to the checks above.
        if (answer.body == "[]") {
            EXPECT_TRUE(At("Sections/Squad/Picker/EmptyLabel")->active_in_hierarchy());
            EXPECT_EQ(LabelText(At("Sections/Squad/Picker/EmptyLabel")), "No skins for this slot");
        }
        // Leaving the picker is also what makes the next round possible, since it taps the Gloves
        // cell on the equipment screen again.
        Tap(At("Sections/Squad/Picker/BackButton"));
        Run(0.5);
        EXPECT_FALSE(Shown("Picker"));
        EXPECT_TRUE(Shown("Equipment"));
    }
    EXPECT_TRUE(http->requests_to("/squad.php", "setItem").empty());
}

// Escape goes back one step at a time: the picker to the soldier, the soldier to the list.
TEST_F(EquipmentTest, EscapeLeavesThePickerThenTheSoldier) {
    OpenSoldier(soldier_json(10, {}));
    http->script("/squad.php", "getFilteredInventory", FakeAnswer::ok("[" + skin_json("12", "Rifle", 0) + "]"));
    Tap(Cell("Rifle"));
    Run(1);
    ASSERT_TRUE(Shown("Picker"));
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(0.5);
    EXPECT_FALSE(Shown("Picker"));
    EXPECT_TRUE(Shown("Equipment"));
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    Run(1);
    EXPECT_FALSE(Shown("Equipment"));
    EXPECT_TRUE(Shown("List"));
    // Leaving by Escape must not equip anything, even though a skin was on offer.
    EXPECT_TRUE(http->requests_to("/squad.php", "setItem").empty());
}

TEST_F(EquipmentTest, FailedChangesKeepTheCellsAndHideTheOverlay) {
    const FakeAnswer failures[] = {
        FakeAnswer::connection_error(), FakeAnswer::http_status(409), FakeAnswer::ok(""),
        FakeAnswer::ok(R"({"error":2})"), FakeAnswer::garbage(),
    };
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("11")}}));
    for (const FakeAnswer& failure : failures) {
        // Some failures have no body, so the error text is added to tell the rounds apart in the
        // output.
        SCOPED_TRACE(failure.body + failure.error);
        http->clear_scripts();
        http->script("/squad.php", "removeItem", failure);
        http->script("/squad.php", "setItem", failure);
        // Pistol has to stay filled after each failure, or the next round's tap would open the
        // picker and send no removeItem.
        Tap(Cell("Pistol"));  // removeItem
        Run(1);
        EXPECT_FALSE(LoadingShown());
        // Called directly because a tap on the empty Rifle cell would open the picker first. It
        // acts on the soldier held from OpenSoldier.
        Soldier::SetSkinToSlot("Rifle", "12");  // setItem
        Run(1);
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "35 / 800");
        EXPECT_TRUE(Cell("Pistol")->get_component<EquipSkinClickHandler>()->full);
        EXPECT_EQ(Cell("Pistol")->find_child("info/title")->get_component<ui::Label>()->plain_text(), "StatTrak Pistol | Glock");
        EXPECT_FALSE(Cell("Rifle")->get_component<EquipSkinClickHandler>()->full);
    }
}

TEST_F(EquipmentTest, FailedSoldierFetchFillsFromTheSoldierHeld) {
    // No soldier held yet: the cells stay reset, taps on them do nothing.
    http->script("/squad.php", "getSoldier", FakeAnswer::connection_error());
    Tap(Cells().at(0));
    Run(1);
    EXPECT_TRUE(Shown("Equipment"));
    EXPECT_FALSE(LoadingShown());
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "");
    for (const char* slot : kSlots) {
        // An empty slot name marks a cell that was never filled. Its add mark is hidden too, which
        // sets it apart from an empty slot of a known soldier, where the mark shows.
        EXPECT_EQ(Cell(slot)->get_component<EquipSkinClickHandler>()->slot, "") << slot;
        EXPECT_EQ(Alpha(Cell(slot), "imageBg/Add"), 0) << slot;
    }
    Tap(Cell("Pistol"));
    Run(1);
    EXPECT_FALSE(Shown("Picker"));
    EXPECT_TRUE(http->requests_to("/squad.php", "getFilteredInventory").empty());

    // Back to the list and in again: now a soldier is held, and a failure shows it again.
    Tap(At("Sections/Squad/Equipment/BackButton"));
    Run(1);
    EXPECT_TRUE(Shown("List"));
    // Removes the scripted connection error, so that the fetch in OpenSoldier succeeds and leaves
    // a soldier held.
    http->clear_scripts();
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("11")}}));
    Tap(At("Sections/Squad/Equipment/BackButton"));
    Run(1);
    for (const FakeAnswer& failure : {FakeAnswer::connection_error(), FakeAnswer::ok(""), FakeAnswer::ok(R"({"error":2})")}) {
        http->clear_scripts();
        // clear_scripts also dropped the squad answer from SetUp, so it is scripted again beside
        // the failing getSoldier.
        http->script("/squad.php", "getSquad", FakeAnswer::ok(squad_json({35})));
        http->script("/squad.php", "getSoldier", failure);
        Tap(Cells().at(0));
        Run(1);
        // The fetch failed, so the 35 and the filled Pistol come from the soldier held since the
        // last successful fetch.
        EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "35 / 800");
        EXPECT_TRUE(Cell("Pistol")->get_component<EquipSkinClickHandler>()->full);
        EXPECT_FALSE(LoadingShown());
        Tap(At("Sections/Squad/Equipment/BackButton"));
        Run(1);
    }
}

TEST_F(EquipmentTest, LookChangeReloadsOnlyTheSoldierPicture) {
    OpenSoldier(soldier_json(35, {{"Pistol", skin_json("11")}}));
    // The answer differs from the screen in everything: power 0, no slots and look 2. Only the
    // picture may be taken from it, so the 35 and the filled Pistol below must survive.
    http->script("/squad.php", "changeSoldierSkin", FakeAnswer::ok(soldier_json(0, {}, "2")));
    Tap(At("Sections/Squad/Equipment/ChangeLookButton"));
    Run(1);
    auto sent = http->requests_to("/squad.php", "changeSoldierSkin");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field_names(), (std::vector<std::string>{"UID", "code", "action", "soldierId"}));
    EXPECT_EQ(http->requests_to("http://127.0.0.1:1/img/full2.png").size(), 1u);
    SceneObject* picture = At("Sections/Squad/Equipment/Soldier/Container");
    // One child means that the new picture replaced the old one and was not laid over it.
    ASSERT_EQ(picture->child_count(), 1u);
    // A height of 4 belongs to the picture scripted for full2.png, so this proves which one is
    // shown and not only that one was requested.
    EXPECT_EQ(picture->child(0)->get_component<ui::TextureWidget>()->texture()->height, 4);
    EXPECT_EQ(Text("Sections/Squad/Equipment/Power"), "35 / 800");
    EXPECT_TRUE(Cell("Pistol")->get_component<EquipSkinClickHandler>()->full);
    EXPECT_FALSE(LoadingShown());
}

}  // namespace
}  // namespace squad::testing
