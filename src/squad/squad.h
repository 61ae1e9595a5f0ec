#pragma once
// The squad list: the soldiers as cells, the income buffer with its collect button, the
// income per hour, and the add cell that buys the next soldier. All squad state is the
// server's; the client keeps the last answer in Squad::soldiers and rebuilds the list from it.
//
// The list's grid object carries Squad and GenerateSquadGrid. Squad reloads the squad each
// time the object becomes active (so also on the way back from a soldier's equipment).
//
// Failures (a connection or HTTP error, an empty or unreadable answer): "getSquad" rebuilds
// from the squad held; "addSoldier" and "useBuffer" change nothing, hide the loading overlay
// and give the add cell its button back. A squad answer counts only with decimal
// CurrentBuffer and BufferMax; the Balance after "addSoldier" is written only when it is a
// decimal. Before the first squad answer the list stays empty (no add cell either).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/task.h"
#include "platform/json/json.h"
#include "platform/scene/scene.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace squad {

class Squad : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    struct SquadSoldier {
        std::optional<std::string> ID;
        std::optional<std::string> Image;
        std::int32_t Power = 0;
    };
    // The squad answer, decoded field by field (exact keys).
    struct SquadSoldiers {
        std::vector<SquadSoldier> Soldiers;
        std::optional<std::string> Balance;  // read only after "addSoldier"
        std::optional<std::string> CurrentBuffer;
        std::optional<std::string> BufferMax;
    };

    // The last squad answer; none until the first one arrives.
    static inline std::optional<SquadSoldiers> soldiers;
    // The object carrying Squad (recorded at its creation).
    static inline platform::ObjectHandle thisGO;

    std::string apiUrl;  // the squad endpoint, computed at creation

    // A squad answer that can be shown: strict decoding, decimal CurrentBuffer and BufferMax.
    static platform::Result<SquadSoldiers> DecodeSquad(std::string_view body);

    // The collect button.
    void ExtCallUseBuffer();
    // Rebuilds the list on the Squad object (after a soldier was bought).
    static void ExtCallGenerateSquadGrid();

    platform::Task<void> LoadSquad();
    platform::Task<void> UseBufferCoroutine();

    void on_created() override;
    void on_activated() override;
};

// Builds the list on the Squad object: soldier cells, then the add cell while there are
// fewer than four soldiers.
class GenerateSquadGrid : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    // Soldier prices by the number of soldiers the squad has (the server decides the real one).
    static constexpr int kPrices[] = {100, 200, 300, 400};

    platform::ui::Label* bufferStatus = nullptr;
    platform::ui::Label* powerStatus = nullptr;
    platform::ui::Button* useButton = nullptr;
    std::int32_t totalPower = 0;

    void Generate();
    platform::Task<void> fillGridElements();

    // The add cell of the last build; nullptr when it has none.
    platform::SceneObject* AddCell() const { return addCell_.get(); }
    // Gives the add cell's button its state by the rule: enabled when the balance covers
    // the next soldier's price.
    void ApplyAddCellRule();

    // The income text's amount: total power / 10 in single precision, plain decimal text
    // (15 -> "1.5", 20 -> "2").
    static std::string IncomeText(std::int32_t totalPower);

private:
    platform::ObjectHandle addCell_;
    int addPrice_ = 0;
};

// The add cell's component: its button calls OnClick.
class AddSoldier : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    void OnClick();
    // Runs on the Squad component (the cell goes with the rebuild).
    static platform::Task<void> AddSoldierCoroutine();
};

// A soldier cell: a tap opens the soldier's equipment.
class OpenSoldierEquipment : public platform::Component {
public:
    static const platform::LayoutNeeds layout_needs;  // what it looks up in its scene
    std::string soldierId;
    void on_tapped() override;
};

// Switches the squad screen's parts (list, equipment, picker).
class SquadNavigation : public platform::Component {
public:
    std::vector<platform::SceneObject*> parts;
    void soldierClickHandler() { OpenPart(1); }
    void OpenPart(int index);
};

}  // namespace squad

template <>
struct platform::json::Describe<squad::Squad::SquadSoldier> {
    using S = squad::Squad::SquadSoldier;
    static constexpr auto fields =
        std::make_tuple(field("ID", &S::ID), field("Image", &S::Image), field("Power", &S::Power));
};

template <>
struct platform::json::Describe<squad::Squad::SquadSoldiers> {
    using S = squad::Squad::SquadSoldiers;
    static constexpr auto fields =
        std::make_tuple(field("Soldiers", &S::Soldiers), field("Balance", &S::Balance),
                        field("CurrentBuffer", &S::CurrentBuffer), field("BufferMax", &S::BufferMax));
};
