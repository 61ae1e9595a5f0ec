#pragma once
// Records shared by every screen that shows skins, and the withdrawal states that the
// shell's colour table names.
//
// The inventory screen and the withdrawals list are components of their own folders; they
// take these records in by deriving from the record holders, so their nested names are the
// same types everywhere:
//
//   namespace inventory {
//   class Inventory : public platform::Component, public shell::Inventory { ... };
//   }
//   inventory::Inventory::InventoryItemSkin skin;   // is shell::Inventory::InventoryItemSkin
//
// Every scalar the server sends is text (numbers in it are read in the invariant culture);
// nullopt means the key was absent or null.

#include <optional>
#include <string>
#include <tuple>

#include "platform/json/json.h"

namespace shell {

struct Inventory {
    enum class CategoryEnum { Normal = 0, Souvenir = 1, StatTrak = 2 };

    // One skin: of the inventory, of a case's contents, of a quiz slide, of a soldier's slot,
    // of a withdrawal.
    struct InventoryItemSkin {
        std::optional<std::string> ID;
        std::optional<std::string> Image;
        std::optional<std::string> Name_en;
        std::optional<std::string> Name_ru;
        std::optional<std::string> Price;
        std::optional<std::string> Quality;
        std::optional<std::string> Rarity;
        std::optional<std::string> Type;
        std::optional<std::string> IsKnife;

        // "Category" is an accessor property: the lenient decoder fills it, the strict one
        // leaves it at Normal.
        CategoryEnum get_Category() const { return category_; }
        void set_Category(CategoryEnum category) { category_ = category; }

    private:
        CategoryEnum category_ = CategoryEnum::Normal;
    };
};

struct Withdrawals {
    enum class StatusEnum { CREATED = 0, TRADING = 1, DECLINED = 2, RESOLVED = 3, PROBLEMS = 4 };
};

// The case screen's flags that other folders read or clear. rateModalWillOpenSoon arms the
// rate modal: set by a case opening that should lead to a rating request, cleared when the
// rate modal closes. caseOpening is set from a case opening's answer until its skin is
// revealed; the reveal (a SellSkin of the inventory folder) clears it. The case screens
// derive from this holder like the inventory does from Inventory.
struct CommonCaseData {
    static inline bool rateModalWillOpenSoon = false;
    static inline bool caseOpening = false;
};

}  // namespace shell

template <>
struct platform::json::DescribeEnum<shell::Inventory::CategoryEnum> {
    using E = shell::Inventory::CategoryEnum;
    static constexpr EnumMember<E> members[] = {
        {E::Normal, "Normal"}, {E::Souvenir, "Souvenir"}, {E::StatTrak, "StatTrak"}};
};

template <>
struct platform::json::DescribeEnum<shell::Withdrawals::StatusEnum> {
    using E = shell::Withdrawals::StatusEnum;
    static constexpr EnumMember<E> members[] = {{E::CREATED, "CREATED"},
                                                {E::TRADING, "TRADING"},
                                                {E::DECLINED, "DECLINED"},
                                                {E::RESOLVED, "RESOLVED"},
                                                {E::PROBLEMS, "PROBLEMS"}};
};

template <>
struct platform::json::Describe<shell::Inventory::InventoryItemSkin> {
    using S = shell::Inventory::InventoryItemSkin;
    static constexpr auto fields = std::make_tuple(
        field("ID", &S::ID), field("Image", &S::Image), field("Name_en", &S::Name_en),
        field("Name_ru", &S::Name_ru), field("Price", &S::Price), field("Quality", &S::Quality),
        field("Rarity", &S::Rarity), field("Type", &S::Type), field("IsKnife", &S::IsKnife),
        property("Category", &S::get_Category, &S::set_Category));
};
