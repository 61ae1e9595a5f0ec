// The squad: up to four soldiers, eight equipment slots each, and the income their power earns.

#include <algorithm>

#include "server/game.h"
#include "server/pictures.h"
#include "server/storage.h"

namespace skins::server {
namespace {

bool valid_slot(const std::string& slot) { return std::find(kSlots.begin(), kSlots.end(), slot) != kSlots.end(); }

// The catalog's slot kind that an equipment slot takes: both knife slots take knives.
std::string slot_kind(const std::string& slot) {
    return slot == "KnifeLeft" || slot == "KnifeRight" ? std::string("Knife") : slot;
}

}  // namespace

Json Game::soldier_record(Ctx& ctx, std::int64_t soldier_id) {
    // Stays 1 when the soldier has no row, so the picture paths below still get a look to work
    // with.
    std::int64_t look = 1;
    {
        Query q(db_, "SELECT look FROM soldiers WHERE id = ?");
        q.bind(soldier_id);
        if (q.next()) look = q.i64(0);
    }
    Json slots = Json::object();
    // Every slot starts as null, so an empty one still appears in the record under its own key.
    for (const std::string& slot : kSlots) slots[slot] = nullptr;
    std::int64_t power = 0;
    // The join takes the skin from the inventory row, so an equipment row whose item is gone
    // yields nothing: no picture and no power.
    Query q(db_,
            "SELECT e.slot, e.item_id, i.skin_id FROM equipment e JOIN inventory i ON i.id = e.item_id "
            "WHERE e.soldier_id = ?");
    q.bind(soldier_id);
    while (q.next()) {
        const Skin* s = content_.skin(q.i64(2));
        std::string slot = q.text(0);
        // A skin that has left the catalog, or a slot name not in kSlots, is passed over; the slot
        // stays null and adds no power.
        if (!s || !valid_slot(slot)) continue;
        power += skin_power(*s);
        slots[slot] = skin_record(*s, ctx.origin, std::to_string(q.i64(1)));
    }
    Json soldier{{"ID", std::to_string(soldier_id)},
                 {"Image", ctx.origin + soldier_list_path(look)},
                 {"ImageFull", ctx.origin + soldier_full_path(look)},
                 {"Power", power}};
    for (const std::string& slot : kSlots) soldier[slot] = slots[slot];
    return soldier;
}

Json Game::squad_record(Ctx& ctx) {
    // The ids are read in full first, because soldier_record runs queries of its own for each
    // soldier.
    std::vector<std::int64_t> ids;
    {
        Query q(db_, "SELECT id FROM soldiers WHERE user_id = ? ORDER BY position");
        q.bind(ctx.user.id);
        while (q.next()) ids.push_back(q.i64(0));
    }
    Json soldiers = Json::array();
    for (std::int64_t id : ids) {
        Json full = soldier_record(ctx, id);
        soldiers.push_back(Json{{"ID", full["ID"]}, {"Image", full["Image"]}, {"Power", full["Power"]}});
    }
    // Settling works on a copy: the answer shows the income up to now, while ctx.user and the
    // stored row keep their old buffer and timestamp. Reading the squad therefore writes nothing.
    UserRow settled = ctx.user;
    std::int64_t power = settle_buffer(settled, ctx.now);
    // The buffer counts 10,000 units to a cent and the division drops the remainder, so 1,239,999
    // units are shown as 123 cents.
    return Json{{"Soldiers", std::move(soldiers)},
                {"Balance", money_text(settled.balance)},
                {"CurrentBuffer", money_text(settled.buffer_micros / 10'000)},
                {"BufferMax", money_text(buffer_max_micros(power) / 10'000)}};
}

Reply Game::squad(Ctx& ctx) {
    // Dereferenced without a check, which relies on the action table having matched the field
    // already. An action that no branch below names runs as setItem, so a new table row needs its
    // own branch here.
    const std::string action = *ctx.fields.get("action");
    if (action == "getSquad") return json_reply(squad_record(ctx));
    if (action == "addSoldier") {
        std::int64_t count = 0;
        {
            Query q(db_, "SELECT COUNT(*) FROM soldiers WHERE user_id = ?");
            q.bind(ctx.user.id);
            if (q.next()) count = q.i64(0);
        }
        // Must come before the price lookup: count indexes a four-entry array. With three soldiers
        // the fourth costs 400 * 100 = 40000 cents.
        if (count >= rules::kMaxSoldiers) return conflict("the squad is full");
        std::int64_t price = rules::kSoldierPricesDollars[count] * 100;
        if (ctx.user.balance < price) return conflict("balance too low");
        ctx.user.balance -= price;
        save_user(ctx.user);
        // Positions count from 0 and looks from 1, so the first soldier gets position 0 and look
        // 1.
        Query(db_, "INSERT INTO soldiers (user_id, position, look) VALUES (?, ?, ?)")
            .bind(ctx.user.id).bind(count).bind(count % kSoldierLooks + 1).run();
        return json_reply(squad_record(ctx));
    }

    // The other actions name one of the player's soldiers, except the picker's list.
    if (action == "getFilteredInventory") {
        const std::string* slot = ctx.fields.get("slot");
        if (!slot || !valid_slot(*slot)) return bad_request("slot");
        return json_reply(inventory_records(ctx, slot_kind(*slot), true));
    }
    auto soldier = ctx.fields.id("soldierId");
    if (!soldier) return bad_request("soldierId");
    {
        // The statements below, and soldier_record, select by soldier id alone, so this is the
        // check that keeps a player to their own soldiers.
        Query owned(db_, "SELECT 1 FROM soldiers WHERE id = ? AND user_id = ?");
        owned.bind(*soldier).bind(ctx.user.id);
        if (!owned.next()) return not_found("soldier");
    }
    if (action == "getSoldier") return json_reply(soldier_record(ctx, *soldier));
    if (action == "changeSoldierSkin") {
        // Steps to the next look; the last one, equal to kSoldierLooks, wraps to 0 and becomes 1.
        Query(db_, "UPDATE soldiers SET look = look % ? + 1 WHERE id = ?").bind(std::int64_t{kSoldierLooks}).bind(*soldier).run();
        return json_reply(soldier_record(ctx, *soldier));
    }

    const std::string* slot = ctx.fields.get("slot");
    if (!slot || !valid_slot(*slot)) return bad_request("slot");
    if (action == "removeItem") {
        // The income so far was earned with the item on, so it is settled before the delete lowers
        // the power. Removing from an empty slot deletes nothing and still answers with the
        // soldier.
        settle_buffer(ctx.user, ctx.now);
        save_user(ctx.user);
        Query(db_, "DELETE FROM equipment WHERE soldier_id = ? AND slot = ?").bind(*soldier).bind(*slot).run();
        return json_reply(soldier_record(ctx, *soldier));
    }

    // setItem
    auto item = ctx.fields.id("skinId");
    if (!item) return bad_request("skinId");
    std::int64_t skin_id = 0;
    std::optional<std::int64_t> worn_by;
    std::string worn_in;
    {
        // The left join keeps an item that nobody wears: its equipment columns are null and
        // worn_by stays empty. A plain join would report such an item as not found.
        Query owned(db_,
                    "SELECT i.skin_id, e.soldier_id, e.slot FROM inventory i "
                    "LEFT JOIN equipment e ON e.item_id = i.id WHERE i.id = ? AND i.user_id = ?");
        owned.bind(*item).bind(ctx.user.id);
        if (!owned.next()) return not_found("skin");
        skin_id = owned.i64(0);
        if (!owned.is_null(1)) {
            worn_by = owned.i64(1);
            worn_in = owned.text(2);
        }
    }
    const Skin* s = content_.skin(skin_id);
    if (!s) return not_found("skin");
    if (s->slot != slot_kind(*slot)) return conflict("the skin does not fit the slot");
    if (worn_by) {
        // Setting the same item in the same slot again succeeds without a write.
        if (*worn_by == *soldier && worn_in == *slot) return json_reply(soldier_record(ctx, *soldier));
        return conflict("the skin is equipped elsewhere");
    }
    // Every refusal is behind us; the buffer is settled at the old power before the equipment
    // changes.
    settle_buffer(ctx.user, ctx.now);
    save_user(ctx.user);
    // Clears the slot first, so it holds one item at a time; the replaced item stays in the
    // inventory, unequipped.
    Query(db_, "DELETE FROM equipment WHERE soldier_id = ? AND slot = ?").bind(*soldier).bind(*slot).run();
    Query(db_, "INSERT INTO equipment (soldier_id, slot, item_id) VALUES (?, ?, ?)").bind(*soldier).bind(*slot).bind(*item).run();
    return json_reply(soldier_record(ctx, *soldier));
}

}  // namespace skins::server
