// The schema, one step per version. A step is never edited once released: changes come as new
// steps, so a database made by any earlier server upgrades in place and keeps its players.

#include "server/storage.h"

namespace skins::server {
namespace {

// Brings an SQLite database up to the newest schema. The table of steps holds SQL scripts in
// rising version order, and migrate() walks it from the top on every call, comparing each step's
// number with the one kept in the database as user_version. A step above that number runs in one
// transaction with the write of its own number, so tables and number move together; the others are
// passed over. Around a step that rebuilds a table, the foreign key checks are switched off and on
// again. schema_version() reads the newest number from the end of the same table.
struct Step {
    // Must be above zero and above the step before it: a new SQLite database has user_version 0,
    // and a number at or below the stored one is skipped.
    int version;
    // May hold many statements, but no BEGIN or COMMIT of its own, since migrate() already wraps
    // it in a transaction. The BEGIN and END inside the triggers only mark their bodies.
    const char* sql;
    // A step that rebuilds a table others refer to runs with the foreign key checks off (they
    // cannot change inside a transaction) and checks the references itself before it commits.
    bool rebuilds = false;
};

// Step 5 leans on how SQLite drops a table. The indexes and triggers of the old inventory go with
// it, so the step creates them again. The copy goes into inventory_next, which has no triggers
// yet, and DROP TABLE fires none, so a user with inventory_count 3 still has 3 afterwards. The
// rows of equipment refer to inventory by name and keep their item ids, so they find the rebuilt
// table. The update trigger subtracts the old skin and adds the new: swapping a 500 cent skin for
// a 300 cent one lowers inventory_cents by 200 and leaves the count alone.
constexpr Step steps[] = {
    {1, R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE skins (
  id INTEGER PRIMARY KEY,
  name_en TEXT NOT NULL, name_ru TEXT NOT NULL,
  type TEXT NOT NULL, slot TEXT NOT NULL,
  rarity TEXT NOT NULL, quality TEXT NOT NULL,
  category INTEGER NOT NULL, is_knife INTEGER NOT NULL,
  price_cents INTEGER NOT NULL CHECK (price_cents > 0));

CREATE TABLE ranks (
  id INTEGER PRIMARY KEY,
  title_en TEXT NOT NULL, title_ru TEXT NOT NULL,
  points INTEGER NOT NULL);

CREATE TABLE cases (
  id INTEGER PRIMARY KEY,
  rank_id INTEGER NOT NULL REFERENCES ranks(id),
  name TEXT NOT NULL,
  is_real INTEGER NOT NULL,
  price INTEGER NOT NULL CHECK (price > 0),   -- cents for ordinary cases, credits for real ones
  points INTEGER NOT NULL,
  available INTEGER NOT NULL);

CREATE TABLE case_skins (
  case_id INTEGER NOT NULL REFERENCES cases(id),
  skin_id INTEGER NOT NULL REFERENCES skins(id),
  PRIMARY KEY (case_id, skin_id));

CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  code_digest BLOB NOT NULL,
  balance_cents INTEGER NOT NULL CHECK (balance_cents >= 0),
  vc_balance INTEGER NOT NULL DEFAULT 0 CHECK (vc_balance >= 0),
  vc_debit INTEGER NOT NULL DEFAULT 0 CHECK (vc_debit >= 0),
  exp INTEGER NOT NULL DEFAULT 0,
  highscore INTEGER NOT NULL DEFAULT 0,
  trade_link TEXT,
  trade_partner TEXT UNIQUE,
  promo TEXT NOT NULL UNIQUE,
  promo_entered TEXT,
  welcome_pending INTEGER NOT NULL DEFAULT 0,
  referral_pending INTEGER NOT NULL DEFAULT 0,
  bonus_obtained INTEGER NOT NULL DEFAULT 0,
  daily_last_ms INTEGER,
  buffer_micros INTEGER NOT NULL DEFAULT 0,
  buffer_updated_ms INTEGER NOT NULL,
  created_ms INTEGER NOT NULL);

CREATE TABLE inventory (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  skin_id INTEGER NOT NULL REFERENCES skins(id),
  created_ms INTEGER NOT NULL);
CREATE INDEX inventory_user ON inventory(user_id);

CREATE TABLE soldiers (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  position INTEGER NOT NULL,
  look INTEGER NOT NULL,
  UNIQUE (user_id, position));

CREATE TABLE equipment (
  soldier_id INTEGER NOT NULL REFERENCES soldiers(id),
  slot TEXT NOT NULL,
  item_id INTEGER NOT NULL UNIQUE REFERENCES inventory(id),
  PRIMARY KEY (soldier_id, slot));

CREATE TABLE withdrawals (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  skin_id INTEGER NOT NULL REFERENCES skins(id),
  status INTEGER NOT NULL,
  attempt INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  changed_ms INTEGER NOT NULL);
CREATE INDEX withdrawals_user ON withdrawals(user_id);
)sql"},
    // Quiz runs and the free-case offer.
    {2, R"sql(
ALTER TABLE users ADD COLUMN quiz_streak INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN quiz_lost INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN quiz_continues INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN offer_case_id INTEGER;
ALTER TABLE users ADD COLUMN offer_ms INTEGER;
ALTER TABLE users ADD COLUMN rewarded_reports INTEGER NOT NULL DEFAULT 0;
)sql"},
    // The inventory is read per user for its skins: an index that holds both needs no table lookups.
    {3, R"sql(
CREATE INDEX inventory_user_skin ON inventory(user_id, skin_id);
DROP INDEX inventory_user;
)sql"},
    // The inventory's value and size, kept on the user's row by every change instead of being
    // summed over the inventory by every request that shows them.
    {4, R"sql(
ALTER TABLE users ADD COLUMN inventory_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN inventory_count INTEGER NOT NULL DEFAULT 0;
UPDATE users SET
  inventory_cents = (SELECT COALESCE(SUM(s.price_cents), 0) FROM inventory i JOIN skins s ON s.id = i.skin_id
                     WHERE i.user_id = users.id),
  inventory_count = (SELECT COUNT(*) FROM inventory i WHERE i.user_id = users.id);
CREATE TRIGGER inventory_added AFTER INSERT ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents + (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = NEW.skin_id),
                   inventory_count = inventory_count + 1
  WHERE id = NEW.user_id;
END;
CREATE TRIGGER inventory_removed AFTER DELETE ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents - (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = OLD.skin_id),
                   inventory_count = inventory_count - 1
  WHERE id = OLD.user_id;
END;
CREATE TRIGGER inventory_changed AFTER UPDATE OF user_id, skin_id ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents - (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = OLD.skin_id),
                   inventory_count = inventory_count - 1
  WHERE id = OLD.user_id;
  UPDATE users SET inventory_cents = inventory_cents + (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = NEW.skin_id),
                   inventory_count = inventory_count + 1
  WHERE id = NEW.user_id;
END;
)sql"},
    // Item ids are never given again: a sold skin's id could otherwise go to the next skin won,
    // and a second tap on Sell with the old id would sell the new skin.
    {5, R"sql(
CREATE TABLE inventory_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  skin_id INTEGER NOT NULL REFERENCES skins(id),
  created_ms INTEGER NOT NULL);
INSERT INTO inventory_next (id, user_id, skin_id, created_ms) SELECT id, user_id, skin_id, created_ms FROM inventory;
DROP TABLE inventory;
ALTER TABLE inventory_next RENAME TO inventory;
CREATE INDEX inventory_user_skin ON inventory(user_id, skin_id);
CREATE TRIGGER inventory_added AFTER INSERT ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents + (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = NEW.skin_id),
                   inventory_count = inventory_count + 1
  WHERE id = NEW.user_id;
END;
CREATE TRIGGER inventory_removed AFTER DELETE ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents - (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = OLD.skin_id),
                   inventory_count = inventory_count - 1
  WHERE id = OLD.user_id;
END;
CREATE TRIGGER inventory_changed AFTER UPDATE OF user_id, skin_id ON inventory BEGIN
  UPDATE users SET inventory_cents = inventory_cents - (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = OLD.skin_id),
                   inventory_count = inventory_count - 1
  WHERE id = OLD.user_id;
  UPDATE users SET inventory_cents = inventory_cents + (SELECT COALESCE(SUM(price_cents), 0) FROM skins WHERE id = NEW.skin_id),
                   inventory_count = inventory_count + 1
  WHERE id = NEW.user_id;
END;
)sql", true},
};

}  // namespace

// Takes the last entry, not the largest, so the table must stay in rising order; as it stands the
// result is 5.
int schema_version() { return steps[std::size(steps) - 1].version; }

// A database at version 3 passes steps 1 to 3 untouched and runs 4 and 5; a new one runs all five.
// One already above the last step is left as it is and still gets an ok status.
platform::Status migrate(Database& db) {
    try {
        for (const Step& step : steps) {
            // The version is read only inside the transaction, so this switch happens even when
            // the step turns out to be done already. The matching ON below follows in both cases.
            if (step.rebuilds) {
                if (auto off = db.exec("PRAGMA foreign_keys=OFF"); !off) return off;
            }
            // Each step has its own transaction: if step 5 fails, steps 1 to 4 stay in place and
            // the next call resumes at 5.
            db.transaction(
                [&] {
                    std::int64_t current = 0;
                    {
                        // The inner block ends this query before the script runs, because SQLite
                        // will not drop a table while a statement is still reading.
                        Query version(db, "PRAGMA user_version");
                        if (version.next()) current = version.i64(0);
                    }
                    if (current >= step.version) return false;
                    db.run_script(step.sql);
                    if (step.rebuilds) {
                        Query broken(db, "PRAGMA foreign_key_check");
                        if (broken.next()) throw DbError("step " + std::to_string(step.version) + " leaves a broken reference");
                    }
                    std::string set = "PRAGMA user_version=" + std::to_string(step.version);
                    db.run_script(set.c_str());
                    return true;
                },
                [](bool) { return true; });
            if (step.rebuilds) {
                // The setting belongs to the connection, not to the file, so without this the
                // server would go on with its references unchecked.
                if (auto on = db.exec("PRAGMA foreign_keys=ON"); !on) return on;
            }
        }
    } catch (const std::exception& e) {
        return platform::make_error(std::string("schema migration failed: ") + e.what());
    }
    return platform::ok_status();
}

}  // namespace skins::server
