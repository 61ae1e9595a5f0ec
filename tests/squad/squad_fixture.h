/*
 * Builds squad answers as JSON and drives the menu scene for the squad tests. A test first calls
 * StartWithBalance, which scripts the user session and starts the shell, then scripts its squad
 * answer and calls OpenSquad. Scripts have to be in place before the tap that sends the request,
 * and the run after the tap lets the answer arrive.
 */
#pragma once
// The squad section on the menu scene, with a scripted server.

#include <string>
#include <vector>

#include "game/install.h"
#include "shell/fixture.h"
#include "squad/soldier.h"
#include "squad/squad.h"

namespace squad::testing {

using platform::SceneObject;
using shell::testing::FakeAnswer;
using shell::testing::user_json;

// A squad answer with one soldier per power.
inline std::string squad_json(const std::vector<int>& powers, const std::string& buffer = "1.50",
                              const std::string& max = "10.00", const std::string& balance = "500.00") {
    std::string soldiers;
    // IDs count from 1, so powers {10, 20} give soldiers "1" and "2". No powers give an empty
    // array.
    for (std::size_t i = 0; i < powers.size(); ++i) {
        if (i) soldiers += ",";
        soldiers += R"({"ID":")" + std::to_string(i + 1) + R"(","Image":"http://127.0.0.1:1/img/soldier.png","Power":)" +
                    std::to_string(powers[i]) + "}";
    }
    return R"({"Soldiers":[)" + soldiers + R"(],"Balance":")" + balance + R"(","CurrentBuffer":")" + buffer +
           R"(","BufferMax":")" + max + R"("})";
}

class SquadTest : public shell::testing::ShellTest {
protected:
    // The constructor runs for each test before SetUp, so the reset comes before any state is
    // built up.
    SquadTest() { game::reset_state(); }

    // Starts the session with that balance; the squad section is not shown yet.
    void StartWithBalance(const std::string& balance) {
        StoredUser();
        ScriptSession(user_json("u-1", "c0de-secret", R"("Balance":")" + balance + R"(")"));
        http->script("http://127.0.0.1:1/img/soldier.png", FakeAnswer::image(shell::testing::picture()));
        Start();
        Run(1);
    }
    void OpenSquad() {
        Tap(At("SideMenu/Grid/SquadButton"));
        Run(1);
    }
    // Leaves the section and comes back: the list reloads.
    void ReopenSquad() {
        Tap(At("SideMenu/Grid/HomeButton"));
        Run(0.5);
        OpenSquad();
    }

    SceneObject* Grid() const { return At("Sections/Squad/List/View/Grid"); }
    std::vector<SceneObject*> Cells() const { return Grid()->children(); }
    // The add cell is only looked for at the end of the list. The result is null when the list is
    // empty or ends with a soldier.
    SceneObject* AddCell() const {
        auto cells = Cells();
        return !cells.empty() && cells.back()->name() == "squad_list_add" ? cells.back() : nullptr;
    }
    bool AddEnabled() const {
        SceneObject* cell = AddCell();
        auto* button = cell ? cell->get_component<platform::ui::Button>() : nullptr;
        return button && button->enabled();
    }
    bool CollectEnabled() const {
        return At("Sections/Squad/List/UseButton")->get_component<platform::ui::Button>()->enabled();
    }
    std::string Text(const std::string& path) const { return LabelText(At(path)); }
};

}  // namespace squad::testing
