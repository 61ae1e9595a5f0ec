/*
 * Binds the squad component classes, with chosen fields and methods, to text names in the
 * runtime's registry, and separately empties the state that Squad and Soldier keep in static
 * members. The two functions are independent: registering touches none of those statics, and
 * resetting leaves the registrations in place.
 */
#include "squad/install.h"

#include "platform/ui/ui.h"

#include "squad/soldier.h"
#include "squad/squad.h"

namespace squad {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    // The quoted names are plain text beside the member pointers, so renaming a C++ member does
    // not change the name it is registered under; whatever refers to it by text depends on the
    // string.
    r.add<Squad>("Squad").method("ExtCallUseBuffer", &Squad::ExtCallUseBuffer);
    r.add<GenerateSquadGrid>("GenerateSquadGrid")
        .field("bufferStatus", &GenerateSquadGrid::bufferStatus)
        .field("powerStatus", &GenerateSquadGrid::powerStatus)
        .field("useButton", &GenerateSquadGrid::useButton)
        .method("Generate", &GenerateSquadGrid::Generate);
    r.add<AddSoldier>("AddSoldier").method("OnClick", &AddSoldier::OnClick);
    r.add<OpenSoldierEquipment>("OpenSoldierEquipment").field("soldierId", &OpenSoldierEquipment::soldierId);
    r.add<SquadNavigation>("SquadNavigation")
        .field("parts", &SquadNavigation::parts)
        .method("soldierClickHandler", &SquadNavigation::soldierClickHandler);

    // The three part fields registered here are the ones ending in Public; the static members of
    // the same names without that ending are not registered, and reset_state empties them.
    r.add<Soldier>("Soldier")
        .field("equipmentPartPublic", &Soldier::equipmentPartPublic)
        .field("squadListPartPublic", &Soldier::squadListPartPublic)
        .field("squadInventoryPartPublic", &Soldier::squadInventoryPartPublic)
        .method("ExtCallLoadSoldier", &Soldier::ExtCallLoadSoldier)
        .method("ExtCallChangeSoldierSkin", &Soldier::ExtCallChangeSoldierSkin)
        .method("BackToSquadList", &Soldier::BackToSquadList)
        .method("BackToSoldier", &Soldier::BackToSoldier);
    r.add<GenerateSoldierEquipment>("GenerateSoldierEquipment")
        .field("skinsCells", &GenerateSoldierEquipment::skinsCells)
        .field("soldierContainer", &GenerateSoldierEquipment::soldierContainer)
        .field("powerLabel", &GenerateSoldierEquipment::powerLabel)
        .method("Generate", &GenerateSoldierEquipment::Generate);
    r.add<EquipSkinClickHandler>("EquipSkinClickHandler")
        .field("slot", &EquipSkinClickHandler::slot)
        .field("full", &EquipSkinClickHandler::full);
    r.add<GenerateFilteredInventory>("GenerateFilteredInventory").field("emptyLabel", &GenerateFilteredInventory::emptyLabel);
    r.add<SetSkinToSlot>("SetSkinToSlot").field("slot", &SetSkinToSlot::slot).field("skinId", &SetSkinToSlot::skinId);
}

// Statics outlive any single component object, so values from an earlier session stay until they
// are cleared here. A new static in Squad or Soldier needs its own line.
void reset_state() {
    Squad::soldiers.reset();
    Squad::thisGO = {};
    Soldier::soldier.reset();
    // Clearing leaves an empty id, whereas the reset of soldier above leaves no value at all.
    Soldier::soldierId.clear();
    Soldier::filteredInventory.clear();
    Soldier::equipmentPart = {};
    Soldier::squadListPart = {};
    Soldier::squadInventoryPart = {};
    Soldier::thisGo = {};
}

}  // namespace squad
