#pragma once
// The game process: the platform's services wired together, the first scene loaded, and
// the loop of the chosen mode.
//
// Modes (all from the same code):
//   window       a desktop window, the real clock, input from the window
//   screenshot   (--screenshot) the manual clock stepped to --after seconds, one PNG, exit
//   automation   (--automation) the manual clock moved by commands read on stdin
//   headless     no window and neither of the above: the real clock, nothing drawn, until
//                SIGINT or SIGTERM
// Headless (SDL's dummy video driver and a software renderer on a surface) when --headless
// is given or no display is named in the environment.

#include <iosfwd>
#include <memory>
#include <string>

#include "automation.h"
#include "options.h"
#include "platform/core/result.h"
#include "platform/render/scene_renderer.h"
#include "platform/scene/scene.h"

namespace skins::app {

class Game {
public:
    // Everything up to the first scene; an error says what could not start.
    static platform::Result<std::unique_ptr<Game>> start(const Options& options);
    ~Game();

    // Runs the mode's loop; the process exit code.
    int run(std::istream& in, std::ostream& out);

    // For in-process callers (benchmarks, tests) instead of run(): the parts the loop uses.
    platform::Runtime& runtime();
    platform::render::SceneRenderer& renderer();
    // A driver of this game's manual clock (automation or screenshot mode only: nullptr
    // otherwise), as the automation loop has it.
    std::unique_ptr<AutomationDriver> make_driver();

    struct Parts;

private:
    explicit Game(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> p_;
};

}  // namespace skins::app
