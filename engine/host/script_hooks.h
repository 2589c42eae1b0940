// Extension points of the script driver (armybattle --script). Game modules
// register their dumps ("dump battle") and commands ("battle-start") here at
// start-up; the driver in app/ looks them up by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"

namespace engine::ScriptHooks {

// `dump WHAT`: the returned value is printed. An object's members are printed
// beside "dump": WHAT; anything else under "value".
using DumpFn = std::function<Json()>;
void RegisterDump(const std::string& what, DumpFn fn);
const DumpFn* FindDump(const std::string& what);

// A command gets the words after its name. It returns false with `error` set on
// failure (the driver adds the line number); on success a non-null `answer` is
// printed as one line.
using CommandFn = std::function<bool(const std::vector<std::string>& args, Json& answer, std::string& error)>;
// How a command reads its line: the words after its name, split on blanks, or
// the text after its name as written, as its one argument (a UI name or a file
// name with spaces, a notice's text, quoted axis names).
enum class ArgumentForm { Words, Text };
struct Command {
    CommandFn run;
    ArgumentForm form = ArgumentForm::Words;
};
void RegisterCommand(const std::string& name, CommandFn fn, ArgumentForm form = ArgumentForm::Words);
void UnregisterCommand(const std::string& name);
const CommandFn* FindCommand(const std::string& name);
const Command* FindCommandEntry(const std::string& name);

// Runs one frame through the driver's frontend (input, engine step, drawing),
// for commands that wait on the game, such as battle-wait. Without a driver it
// steps the engine by the launch frame time. False once the run has stopped
// (window closed, quit): a waiting command must give up then, as no more
// frames will come.
bool StepFrame();
void SetFrameStepper(std::function<bool()> stepper);

// Upper bounds of every command that runs frames, so a typo cannot hold a run
// for hours: one simulated hour, or that many frames at 60 fps.
constexpr double kMaxWaitSeconds = 3600;
constexpr int64_t kMaxStepFrames = 216000;

// The main camera's screen point of a world position (touch-world). Set by
// start-up code when a camera module exists; false when there is none.
void SetWorldToScreen(std::function<bool(Vector3, Vector2&)> fn);
bool WorldToScreen(Vector3 world, Vector2& screen);

// What a headless run without a script does in a scene: `begin` once after the
// scene loaded, frames until `done` or the frame limit, then `summary` lines
// are printed. Scenes without one just run to the limit.
struct HeadlessRun {
    std::function<void()> begin;
    std::function<bool()> done;
    std::function<std::vector<std::string>()> summary;
    double defaultSeconds = 60;  // limit when the command line gives none
};
void RegisterHeadlessRun(const std::string& scene, HeadlessRun run);
const HeadlessRun* FindHeadlessRun(const std::string& scene);

}  // namespace engine::ScriptHooks
