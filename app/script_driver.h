// The script driver: one command per line, one JSON answer per line on stdout
// for each command that answers. Tests, bug reports and batch battles drive the
// real game through it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/host/frontend.h"

namespace armybattle {

class ScriptDriver {
public:
    ScriptDriver(engine::Frontend& frontend, std::ostream& out);
    ~ScriptDriver();

    // Runs every line of `in`; returns the exit status: 1 if a line failed.
    int Run(std::istream& in);
    // Runs one line (comments and blank lines do nothing). False if it failed;
    // the error answer has been printed then.
    bool RunLine(const std::string& line, int lineNumber);

    // One frame through the frontend; false once the window was closed.
    bool StepFrame();
    bool stopped() const { return stopped_; }
    int failures() const { return failures_; }

private:
    // The driver's own commands, one handler each (see RegisterBuiltIns).
    using Args = std::vector<std::string>;
    bool Load(const Args& args, engine::Json& answer, std::string& error);
    bool Step(const Args& args, engine::Json& answer, std::string& error);
    bool Wait(const Args& args, engine::Json& answer, std::string& error);
    bool Release(const Args& args, engine::Json& answer, std::string& error);
    bool TouchWorld(const Args& args, engine::Json& answer, std::string& error);
    bool Click(const Args& text, engine::Json& answer, std::string& error);
    bool Key(const Args& args, engine::Json& answer, std::string& error);
    bool Axis(const Args& text, engine::Json& answer, std::string& error);
    bool QuitAnswer(const Args& args, engine::Json& answer, std::string& error);
    bool Host(const Args& text, engine::Json& answer, std::string& error);
    bool DumpCommand(const Args& args, engine::Json& answer, std::string& error);
    bool Screenshot(const Args& text, engine::Json& answer, std::string& error);
    bool Quit(const Args& args, engine::Json& answer, std::string& error);

    std::vector<std::string> RegisterBuiltIns();
    bool Pointer(const std::string& command, const Args& args, std::string& error);
    bool Execute(const std::string& command, const std::vector<std::string>& args, const std::string& rest,
                 engine::Json& answer, std::string& error);
    bool StepFrames(int64_t frames);
    bool Dump(const std::string& what, engine::Json& answer, std::string& error);
    void Print(const engine::Json& answer);

    engine::Frontend& frontend_;
    std::ostream& out_;
    size_t logCursor_ = 0;
    int failures_ = 0;
    bool stopped_ = false;
    std::vector<std::string> builtIns_;  // registered by this driver, removed with it
};

// The built-in dumps (scene, time, log, settings, host, ui); null when `what` is
// none of them. `logCursor` is the first log entry not yet dumped.
engine::Json BuiltinDump(const std::string& what, size_t& logCursor, bool& known);

}  // namespace armybattle
