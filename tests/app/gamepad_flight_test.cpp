// A whole game in process with SDL's virtual joystick as the player's pad: the
// left stick flies the battle camera forward, B opens the pause menu.
#include <gtest/gtest.h>

#if ARMYBATTLE_HAS_RENDER
#include <SDL.h>

#include <cmath>
#include <sstream>

#include "app/game_instance.h"
#include "engine/core/context.h"
#include "engine/core/json.h"
#include "engine/render/input_bridge.h"
#include "engine/render/sdl_input.h"
#include "tests/app/run_binary.h"

namespace {

using engine::Json;

// Runs driver lines in the game; the answers, one JSON object a line.
std::vector<Json> Drive(armybattle::GameInstance& game, const std::string& script) {
    // The script and its answers pass through string streams, so the game runs in this process and
    // keeps its state between calls: a later script goes on from where the last one stopped.
    std::istringstream in(script);
    std::ostringstream out;
    game.RunScript(in, out);
    std::vector<Json> answers;
    for (const std::string& line : apptest::Lines(out.str())) {
        Json j;
        // A line that fails to parse marks the test failed but is still appended, so there is one
        // answer for each printed line.
        EXPECT_TRUE(engine::ParseJson(line, j)) << line;
        answers.push_back(j);
    }
    return answers;
}

// The first element with the name decides. A name that is not in the dump also gives false, so
// only a true result proves that the element exists.
bool Active(const Json& ui, const std::string& name) {
    for (const Json& e : ui["elements"])
        if (e.value("name", "") == name) return e.value("active", false);
    return false;
}

TEST(GamepadFlight, TheLeftStickFliesAndBOpensThePauseMenu) {
    apptest::TempDir tmp;
    engine::LaunchOptions options;
    options.dataDir = (tmp.path() / "data").string();
    armybattle::GameInstance game(options);
    engine::ContextScope scope(game.context());
    if (!engine::StartGamepads()) GTEST_SKIP() << "no SDL controller support: " << SDL_GetError();

    SDL_VirtualJoystickDesc desc;
    // Zeroing the whole struct leaves the callbacks null and the ids 0, so only the fields set
    // below describe the pad.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full set of axes and buttons, the SDL_CONTROLLER_* constants can serve as the raw
    // joystick indices in the calls below.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // A trigger's raw axis runs from -32768 (released) to 32767 (fully pulled), so the resting
    // value 0 would read as half pulled.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    engine::InputBridge bridge;
    bridge.SetScreen(1280, 720);
    // The order matters: values set on the virtual pad take effect only at SDL_JoystickUpdate,
    // which queues the events the loop hands to the bridge. The axes are then applied once, for a
    // frame of 1/60 s.
    auto pump = [&] {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) engine::HandleGamepadEvent(e, bridge);
        bridge.ApplyAxes(1.0f / 60.0f);
    };
    pump();
    ASSERT_EQ(engine::OpenGamepads(), 1);

    // The camera flight script's start: one archer, the battle running.
    std::vector<Json> a = Drive(game,
                                "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\ntouch-world 24 0 0\n"
                                "click StartButton\nwait 3\ndump camera\n");
    ASSERT_FALSE(a.empty());
    // This is a copy because a is assigned again below, which destroys the element a reference
    // would point to.
    const Json before = a.back();
    ASSERT_TRUE(before.contains("position")) << before;

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed away
    // Nothing pumps during the one-second wait that follows, so the flight has to come from what
    // this single pump left in effect.
    pump();
    a = Drive(game, "wait 1\ndump camera\n");
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    pump();
    const Json after = a.back();
    double moved = 0;
    for (int i = 0; i < 3; ++i) {
        double d = after["position"][i].get<double>() - before["position"][i].get<double>();
        // Squares are summed so that a move in either direction along an axis counts: offsets of
        // 3, 0 and -4 give 25, a distance of 5.
        moved += d * d;
    }
    EXPECT_GT(std::sqrt(moved), 1.0) << before << "\n" << after;

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    // The press is pumped before the script and the release after it, so B stays down through both
    // steps and the dump.
    pump();
    a = Drive(game, "step 2\ndump ui\n");
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
    pump();
    EXPECT_TRUE(Active(a.back(), "PauseMenu"));

    // The handle is closed before its device is detached, and both happen while SDL's joystick
    // support is still running.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    engine::StopGamepads();
}

}  // namespace
#endif
