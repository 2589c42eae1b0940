// "Demo": a small scene that exercises the frame loop, routines, the seeded
// random source, host messages and the script driver without the game's own
// scenes. Kept as a test fixture of the driver.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace armybattle {

// Counts ticks every half second of game time and rolls a die each tick.
class DemoCounter : public engine::Behaviour {
public:
    static constexpr int kTicks = 6;
    int ticks = 0;
    std::vector<int> rolls;
    bool done() const { return ticks >= kTicks; }
    void Start() override;

private:
    engine::Coroutine Count();
};

class DemoSpinner : public engine::Behaviour {
public:
    float degreesPerSecond = 90;
    void Update() override;
};

// Takes any message by name and remembers it, for host message round trips.
class DemoReceiver : public engine::Behaviour {
public:
    std::vector<std::string> received;
    bool OnMessage(const std::string& method, const std::string& arg) override;
};

// Registers the scene, its headless run, the "demo" dump and the
// "demo-setting KEY VALUE" command.
void RegisterDemo();

}  // namespace armybattle
