/*
 * Ties the names the layouts use to the inventory component classes, with the field and methods a
 * layout may refer to, and empties the statics that outlive a single component.
 */
#include "inventory/install.h"

#include "inventory/inventory.h"
#include "inventory/sell_skin.h"

namespace inventory {

void install(platform::Runtime& runtime) {
    auto& r = runtime.registry();
    r.add<Inventory>("Inventory");
    r.add<generateGrid>("generateGrid").field("emptyLabel", &generateGrid::emptyLabel);
    r.add<SellSkin>("SellSkin")
        .method("ExtCallShowSkinModal", &SellSkin::ExtCallShowSkinModal)
        .method("ExtCallShowSkinModalWithoutDelete", &SellSkin::ExtCallShowSkinModalWithoutDelete)
        .method("ExtCallSell", &SellSkin::ExtCallSell)
        .method("ExtCallSellWithoutDelete", &SellSkin::ExtCallSellWithoutDelete);
}

// Inventory::on_created builds apiUrl again for the next component.
void reset_state() {
    Inventory::skins.clear();
    Inventory::apiUrl.clear();
}

}  // namespace inventory
