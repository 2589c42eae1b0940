/*
 * Keeps the script driver's extension points in one registry per context: functions stored by
 * name, and two single hooks with a fallback each. Registering a name again replaces its entry.
 * Lookups return pointers into the registry's maps, null when nothing matches.
 */
#include "engine/host/script_hooks.h"

#include <map>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/host/launch_options.h"

namespace engine::ScriptHooks {

namespace {
// Registrations are made once at start-up and kept for the process, also across
// Engine::Reset (they are code, not scene state).
struct Registry {
    std::map<std::string, DumpFn> dumps;
    std::map<std::string, Command> commands;
    std::map<std::string, HeadlessRun> runs;
    std::function<bool()> stepper;
    std::function<bool(Vector3, Vector2&)> worldToScreen;
};
Registry& R() {
    return Context::Current().Part<Registry>();
}
}  // namespace

void RegisterDump(const std::string& what, DumpFn fn) {
    R().dumps[what] = std::move(fn);
}
const DumpFn* FindDump(const std::string& what) {
    auto it = R().dumps.find(what);
    // An empty function counts as not registered, so a non-null result can be invoked without
    // another test.
    return it == R().dumps.end() || !it->second ? nullptr : &it->second;
}

void RegisterCommand(const std::string& name, CommandFn fn, ArgumentForm form) {
    R().commands[name] = Command{std::move(fn), form};
}
void UnregisterCommand(const std::string& name) {
    R().commands.erase(name);
}
// The pointer outlives changes to other names, since std::map nodes do not move, but not
// UnregisterCommand for this name.
const Command* FindCommandEntry(const std::string& name) {
    auto it = R().commands.find(name);
    return it == R().commands.end() || !it->second.run ? nullptr : &it->second;
}
const CommandFn* FindCommand(const std::string& name) {
    const Command* c = FindCommandEntry(name);
    return c ? &c->run : nullptr;
}

bool StepFrame() {
    // Without a stepper the result is true each time, so a waiting command must end by its own
    // limit.
    if (R().stepper) return R().stepper();
    Engine::Get().Step(Launch().FrameTime());
    return true;
}
void SetFrameStepper(std::function<bool()> stepper) {
    R().stepper = std::move(stepper);
}

void SetWorldToScreen(std::function<bool(Vector3, Vector2&)> fn) {
    R().worldToScreen = std::move(fn);
}
bool WorldToScreen(Vector3 world, Vector2& screen) {
    return R().worldToScreen ? R().worldToScreen(world, screen) : false;
}

void RegisterHeadlessRun(const std::string& scene, HeadlessRun run) {
    R().runs[scene] = std::move(run);
}
const HeadlessRun* FindHeadlessRun(const std::string& scene) {
    auto it = R().runs.find(scene);
    // Only the name is checked: begin, done and summary of the entry may each be empty.
    return it == R().runs.end() ? nullptr : &it->second;
}

}  // namespace engine::ScriptHooks
