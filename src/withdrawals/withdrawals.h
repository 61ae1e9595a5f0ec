#pragma once
// The withdrawals list: fetched on every visit, one cell per withdrawal with the skin's
// picture, title and wear grade, the creation date and identifier, and a status badge.
// Any withdrawal stuck on an account problem shows the error notification once.
//
// The list's grid object carries Withdrawals and GenerateWithdrawalsGrid. An empty body
// (a player who never had a withdrawal) shows the empty-list label; "[]" shows an empty
// list without it. A withdrawal without a skin, or a rarity or status missing from its
// table, leaves those texts and colours empty.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"
#include "shell/inventory_records.h"

namespace withdrawals {

class Withdrawals : public platform::Component, public shell::Withdrawals {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    struct Withdrawal {
        std::optional<std::string> ID;
        std::optional<std::string> CreationDate;
        std::optional<std::string> LastChangeDate;
        std::optional<shell::Inventory::InventoryItemSkin> Skin;

        StatusEnum get_Status() const { return status_; }
        void set_Status(StatusEnum status) { status_ = status; }

    private:
        StatusEnum status_ = StatusEnum::CREATED;
    };

    // The last list received (the name is spelt so).
    static inline std::vector<Withdrawal> widthdrawals;

    platform::SceneObject* emptyListLabel = nullptr;
    std::string apiUrl;  // the user endpoint, computed at creation

    platform::Task<void> LoadUserWithdrawals();

    void on_created() override;
    void on_activated() override;
};

class GenerateWithdrawalsGrid : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    static constexpr float kListX = -1085;

    void Generate();
    platform::Task<void> fillGridElements();
    platform::Task<void> setItemData(Withdrawals::Withdrawal withdrawal, platform::ObjectHandle cell);

    // "<date>   [00FFB9]ID: <id>": the identifier in light green-cyan after the date as sent.
    static std::string DateText(const Withdrawals::Withdrawal& withdrawal);
};

}  // namespace withdrawals

template <>
struct platform::json::Describe<withdrawals::Withdrawals::Withdrawal> {
    using W = withdrawals::Withdrawals::Withdrawal;
    static constexpr auto fields = std::make_tuple(
        field("ID", &W::ID), field("CreationDate", &W::CreationDate), field("LastChangeDate", &W::LastChangeDate),
        property("Status", &W::get_Status, &W::set_Status), field("Skin", &W::Skin));
};
