/*
 * Reads commands line by line, runs each against the live game and answers in JSON. Run feeds
 * RunLine, which splits a line and hands it to Execute; that looks the command up in the
 * ScriptHooks registry, where the constructor has put the driver's own commands. Handlers that
 * need the game to move on do so through StepFrame, which sets stopped_ when the game ends, and
 * that flag also ends Run's loop. A failed line is reported and counted, and the script goes on
 * with the next one.
 */
#include "app/script_driver.h"

#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "app/frame_loop.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/host.h"
#include "engine/host/script_hooks.h"
#include "engine/host/simulated_host.h"
#include "engine/ui/ui.h"

namespace armybattle {

using engine::Json;

namespace {

using engine::ScriptHooks::kMaxStepFrames;
using engine::ScriptHooks::kMaxWaitSeconds;
// Error texts quote the offending word; keep a runaway line short.
constexpr size_t kMaxQuoted = 80;

std::string Quote(const std::string& s) {
    // Text of up to 80 bytes is shown whole; from 81 on only the first 80 appear, followed by
    // dots.
    if (s.size() <= kMaxQuoted) return "'" + s + "'";
    return "'" + s.substr(0, kMaxQuoted) + "...'";
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of the line leave start at the end too; this test keeps them from
        // adding an empty word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    // A text of nothing but spaces and tabs has no first character to find and becomes empty.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The text after the first `skip` words, as written (host notices keep spaces).
std::string RestAfterWords(const std::string& line, int skip) {
    size_t i = 0;
    for (int w = 0; w < skip; ++w) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    // For "Name  a  b" with skip 1, i stops right after "Name" and Trim leaves "a  b", the inner
    // blanks untouched.
    return Trim(line.substr(std::min(i, line.size())));
}

// Number arguments, read by the engine's one parser.
bool ParseFloat(const std::string& s, float& out) {
    auto v = engine::ParseFloat(s);
    // On failure out keeps its old value, so callers must look at the result before using it.
    if (v) out = *v;
    return v.has_value();
}

bool ParseFrames(const std::string& s, int64_t& out) {
    auto v = engine::ParseInt64(s);
    // Zero is accepted here; a command that needs at least one frame has to test that itself, as
    // Key does.
    if (!v || *v < 0 || *v > kMaxStepFrames) return false;
    out = *v;
    return true;
}

// Accepts 1 to 64 ASCII letters, digits or underscores. The ranges are spelled out, so the answer
// does not depend on the locale.
bool ValidNoticeName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Words of `text` where a double-quoted part is one word ("Vertical 1").
// False on an unclosed quote.
bool SplitQuoted(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        // A quote counts only at the start of a word: a"b stays one plain word. The closing quote
        // ends the word even without a blank after it, so "a"b gives a and b, and "" gives an
        // empty word.
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos) return false;
            words.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        words.push_back(text.substr(start, i - start));
    }
    return true;
}

bool ExpectArgs(const std::string& command, const std::vector<std::string>& args, size_t n, const char* form,
                std::string& error) {
    if (args.size() == n) return true;
    error = command + ": expected " + form;
    return false;
}

// Names of commands and dumps that game code provides once its scenes exist.
bool IsGameDump(const std::string& what) {
    // These names only choose the wording of an error once the lookup has failed: "not available
    // in this scene" instead of "unknown".
    return what == "session" || what == "save" || what == "battle";
}
bool IsGameCommand(const std::string& c) {
    return c == "battle-start" || c == "battle-wait";
}

}  // namespace

ScriptDriver::ScriptDriver(engine::Frontend& frontend, std::ostream& out) : frontend_(frontend), out_(out) {
    // The names are kept so that the destructor can take out exactly the commands this driver put
    // in.
    builtIns_ = RegisterBuiltIns();
    // Commands that wait on the game (battle-wait) step through this driver.
    engine::ScriptHooks::SetFrameStepper([this] { return StepFrame(); });
    // The first dump log also shows the start-up lines: that is where missing
    // content and bad settings files are reported.
    logCursor_ = 0;
}

ScriptDriver::~ScriptDriver() {
    // The stepper and the registered commands hold a pointer to this driver, so both are withdrawn
    // before it goes; otherwise a later call would reach a destroyed object.
    engine::ScriptHooks::SetFrameStepper(nullptr);
    for (const std::string& name : builtIns_) engine::ScriptHooks::UnregisterCommand(name);
}

bool ScriptDriver::StepFrame() {
    // Once stopped, no further frame runs, whichever command or game hook asks for one.
    if (stopped_) return false;
    if (!RunFrame(frontend_)) {
        stopped_ = true;
        return false;
    }
    // A quit requested during this frame still returns true, because the frame was played; the
    // next call returns false.
    if (engine::Application::quitRequested()) stopped_ = true;
    return true;
}

bool ScriptDriver::StepFrames(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i)
        if (!StepFrame()) return false;
    return true;
}

void ScriptDriver::Print(const Json& answer) {
    // Flushed after each answer, so a program that feeds commands can read the reply before it
    // sends the next line.
    out_ << engine::DumpJson(answer) << "\n";
    out_.flush();
}

int ScriptDriver::Run(std::istream& in) {
    std::string line;
    int number = 0;
    // stopped_ is tested before reading, so after a quit no further line is taken from the stream.
    while (!stopped_ && std::getline(in, line)) {
        // Blank and comment lines are counted too, which makes the number in an error match the
        // line in the script.
        ++number;
        RunLine(line, number);
    }
    return failures_ > 0 ? 1 : 0;
}

bool ScriptDriver::RunLine(const std::string& rawLine, int lineNumber) {
    std::string line = rawLine;
    // getline leaves the carriage return of a CRLF line, and Trim removes only spaces and tabs, so
    // without this it would stick to the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') return true;
    std::vector<std::string> words = SplitWords(trimmed);
    // The line has at least one character that is not blank by now, so words[0] exists.
    std::string command = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    Json answer;
    std::string error;
    bool ok = Execute(command, args, trimmed, answer, error);
    if (!ok) {
        ++failures_;
        Print(Json{{"error", "line " + std::to_string(lineNumber) + ": " + error}});
        return false;
    }
    // Commands with nothing to report, such as step, leave the answer null and print no line.
    if (!answer.is_null()) Print(answer);
    return true;
}

// ---- The built-in commands, one handler each; RegisterBuiltIns puts them in
// the command registry beside the game's.

using Args = std::vector<std::string>;

bool ScriptDriver::Load(const Args& args, Json&, std::string& error) {
    if (!ExpectArgs("load", args, 1, "a scene name", error)) return false;
    // Tested before anything changes, so a misspelt name leaves the current scene running.
    if (!engine::SceneManager::Exists(args[0])) {
        error = "load: unknown scene " + Quote(args[0]);
        return false;
    }
    engine::SceneManager::LoadScene(args[0]);
    // The load takes effect at the end of this frame; the next one is the
    // new scene's first full frame, in which its objects start (units
    // register), so the following command sees the scene as a player would.
    StepFrame();
    StepFrame();
    return true;
}

bool ScriptDriver::Step(const Args& args, Json&, std::string& error) {
    int64_t n = 0;
    if (!ExpectArgs("step", args, 1, "a frame count", error)) return false;
    if (!ParseFrames(args[0], n)) {
        error = "step: expected a frame count from 0 to " + std::to_string(kMaxStepFrames) +
                " (an hour at 60 fps), got " + Quote(args[0]);
        return false;
    }
    // The result is dropped on purpose: a game that quits part-way cuts the frames short but does
    // not make the command fail.
    StepFrames(n);
    return true;
}

bool ScriptDriver::Wait(const Args& args, Json&, std::string& error) {
    if (!ExpectArgs("wait", args, 1, "seconds", error)) return false;
    // Text that is not a number becomes -1 and so fails the same range test as a negative time.
    double seconds = engine::ParseDouble(args[0]).value_or(-1);
    if (seconds < 0 || seconds > kMaxWaitSeconds) {
        error = "wait: expected seconds from 0 to 3600 (one simulated hour), got " + Quote(args[0]);
        return false;
    }
    // Real (unscaled) frame time, so a paused game still lets a wait end.
    double until = engine::Time::unscaledTime() + seconds;
    // The small margin absorbs rounding in the clock: with until at 2 and the time at 1.9999999,
    // the wait is over and costs no extra frame. The break is needed because the clock no longer
    // advances once the driver has stopped, and the loop would not end.
    while (engine::Time::unscaledTime() + 1e-6 < until)
        if (!StepFrame()) break;
    return true;
}

// `tap` presses and releases within one frame; `press` holds until `release`.
bool ScriptDriver::Pointer(const std::string& command, const Args& args, std::string& error) {
    float x = 0, y = 0;
    if (!ExpectArgs(command, args, 2, "X Y", error)) return false;
    if (!ParseFloat(args[0], x) || !ParseFloat(args[1], y)) {
        error = command + ": expected screen coordinates, got " + Quote(args[0] + " " + args[1]);
        return false;
    }
    // Both numbers have been parsed by now, so a bad argument changes no input. The position is
    // set before the button, so the press begins at the new place.
    engine::Input::SetPointerPosition({x, y});
    engine::Input::SetButton(0, true);
    if (command == "tap") engine::Input::SetButton(0, false);
    StepFrame();
    return true;
}

bool ScriptDriver::Release(const Args& args, Json&, std::string& error) {
    if (!ExpectArgs("release", args, 0, "no arguments", error)) return false;
    engine::Input::SetButton(0, false);
    StepFrame();
    return true;
}

bool ScriptDriver::TouchWorld(const Args& args, Json&, std::string& error) {
    float p[3];
    if (!ExpectArgs("touch-world", args, 3, "X Y Z", error)) return false;
    for (int i = 0; i < 3; ++i)
        if (!ParseFloat(args[i], p[i])) {
            error = "touch-world: expected a world position, got " + Quote(args[i]);
            return false;
        }
    engine::Vector2 screen;
    // The point is projected with the camera as it stands before the frame; movement of the camera
    // during the two frames below is not followed.
    if (!engine::ScriptHooks::WorldToScreen({p[0], p[1], p[2]}, screen)) {
        error = "touch-world: no main camera, or the position is behind it";
        return false;
    }
    engine::Input::SetPointerPosition(screen);
    // Unlike tap, the press and the release get a frame each, so the button is down for one whole
    // frame.
    engine::Input::SetButton(0, true);
    StepFrame();
    engine::Input::SetButton(0, false);
    StepFrame();
    return true;
}

bool ScriptDriver::Click(const Args& text, Json&, std::string& error) {
    // For a command of the Text form, Execute passes the rest of the line as exactly one argument,
    // so text[0] exists, though it may be empty, and the name may contain spaces.
    const std::string& name = text[0];
    if (name.empty()) {
        error = "click: expected the name of a UI element";
        return false;
    }
    engine::GameObject* obj = engine::GameObject::Find(name);
    if (!obj) {
        error = "click: no active object named " + Quote(name);
        return false;
    }
    if (!engine::UI::Click(obj)) {
        error =
            "click: " + Quote(name) + " was not clicked: inactive, covered, not on a canvas or not clickable";
        return false;
    }
    StepFrame();
    return true;
}

// `key NAME` taps the key within one frame; `key NAME FRAMES` holds it down
// for that many frames, and the release shows in the next frame.
bool ScriptDriver::Key(const Args& args, Json&, std::string& error) {
    if (args.empty() || args.size() > 2) {
        error = "key: expected a key name and an optional frame count";
        return false;
    }
    engine::KeyCode key = engine::KeyCodeFromName(args[0]);
    if (key == engine::KeyCode::None) {
        error = "key: unknown key " + Quote(args[0]);
        return false;
    }
    int64_t frames = 0;
    // ParseFrames lets 0 through, so it is refused here. After this test frames is 0 only when no
    // count was given, and that selects the tap below.
    if (args.size() == 2 && (!ParseFrames(args[1], frames) || frames < 1)) {
        error = "key: expected a frame count from 1 to " + std::to_string(kMaxStepFrames) + ", got " +
                Quote(args[1]);
        return false;
    }
    engine::Input::SetKey(key, true);
    if (frames == 0) {
        engine::Input::SetKey(key, false);
        StepFrame();
        return true;
    }
    StepFrames(frames);
    // Reached even when the game stops during the hold, so the key is not left down.
    engine::Input::SetKey(key, false);
    return true;
}

// Axis names have spaces ("Vertical 1"): quote them.
bool ScriptDriver::Axis(const Args& text, Json&, std::string& error) {
    std::vector<std::string> words;
    float v = 0;
    // An unclosed quote, a missing value and an unquoted name with a space all end in this error:
    // Vertical 1 1 splits into three words, not two.
    if (!SplitQuoted(text[0], words) || words.size() != 2) {
        error = "axis: expected NAME VALUE (quote a name with spaces: axis \"Vertical 1\" 1)";
        return false;
    }
    if (!engine::Input::IsKnownAxis(words[0])) {
        error = "axis: unknown axis " + Quote(words[0]);
        return false;
    }
    if (!ParseFloat(words[1], v)) {
        error = "axis: expected a number, got " + Quote(words[1]);
        return false;
    }
    // No frame is played here, so several axis lines can be given in a row and all be in place for
    // the next step.
    engine::Input::SetAxis(words[0], v);
    return true;
}

// The host's own quit question ("退出游戏？"), answered as a player would.
bool ScriptDriver::QuitAnswer(const Args& args, Json&, std::string& error) {
    if (!ExpectArgs("quit-answer", args, 1, "yes or no", error)) return false;
    if (args[0] != "yes" && args[0] != "no") {
        error = "quit-answer: expected yes or no, got " + Quote(args[0]);
        return false;
    }
    engine::SimulatedAdHost* host = engine::CurrentSimulatedHost();
    // AnswerQuit reports whether there was a question to answer. Without a simulated host there
    // can be none, so that case shares the error.
    if (!host || !host->AnswerQuit(args[0] == "yes")) {
        error = "quit-answer: no quit question is open";
        return false;
    }
    StepFrame();
    return true;
}

// `host NAME TEXT`: a notice from the host SDK, its text as written.
bool ScriptDriver::Host(const Args& text, Json&, std::string& error) {
    // The split serves only to find the name. The text after it is not checked, so a notice with
    // empty text is accepted.
    std::vector<std::string> words = SplitWords(text[0]);
    if (words.empty() || !ValidNoticeName(words[0])) {
        error = "host: expected a notice name and its text";
        return false;
    }
    engine::HostBridge::PostMessage("SDKManager", words[0], RestAfterWords(text[0], 1));
    StepFrame();  // delivered between frames
    return true;
}

bool ScriptDriver::DumpCommand(const Args& args, Json& answer, std::string& error) {
    if (!ExpectArgs("dump", args, 1, "what to dump", error)) return false;
    return Dump(args[0], answer, error);
}

bool ScriptDriver::Screenshot(const Args& text, Json& answer, std::string& error) {
    const std::string& file = text[0];
    if (file.empty()) {
        error = "screenshot: expected a file name";
        return false;
    }
    std::string why;
    if (!frontend_.Screenshot(file, &why)) {
        error = "screenshot: " + why;
        return false;
    }
    answer = Json{{"screenshot", file}};
    return true;
}

bool ScriptDriver::Quit(const Args&, Json&, std::string&) {
    // No frame is played. Run leaves its loop after this line, and failures counted earlier still
    // decide the exit status.
    stopped_ = true;
    return true;
}

namespace {

using Form = engine::ScriptHooks::ArgumentForm;
using Handler = bool (ScriptDriver::*)(const Args&, Json&, std::string&);
// One row of the command table. The handler is a member pointer, tied to no driver until
// RegisterBuiltIns binds it to this.
struct BuiltIn {
    const char* name;
    Form form;
    Handler run;
};

}  // namespace

// The table of the driver's own commands. (tap and press share one handler
// that needs the name, so they are wrapped below.)
std::vector<std::string> ScriptDriver::RegisterBuiltIns() {
    // The form must suit the handler: Words gives it the split arguments, Text the rest of the
    // line as a single one, for names, files and messages that may contain spaces.
    static constexpr BuiltIn kBuiltIns[] = {
        {"load", Form::Words, &ScriptDriver::Load},
        {"step", Form::Words, &ScriptDriver::Step},
        {"wait", Form::Words, &ScriptDriver::Wait},
        {"release", Form::Words, &ScriptDriver::Release},
        {"touch-world", Form::Words, &ScriptDriver::TouchWorld},
        {"click", Form::Text, &ScriptDriver::Click},
        {"key", Form::Words, &ScriptDriver::Key},
        {"axis", Form::Text, &ScriptDriver::Axis},
        {"quit-answer", Form::Words, &ScriptDriver::QuitAnswer},
        {"host", Form::Text, &ScriptDriver::Host},
        {"dump", Form::Words, &ScriptDriver::DumpCommand},
        {"screenshot", Form::Text, &ScriptDriver::Screenshot},
        {"quit", Form::Words, &ScriptDriver::Quit},
    };
    std::vector<std::string> names;
    for (const BuiltIn& b : kBuiltIns) {
        engine::ScriptHooks::RegisterCommand(
            b.name,
            [this, run = b.run](const Args& args, Json& answer, std::string& error) {
                return (this->*run)(args, answer, error);
            },
            b.form);
        names.push_back(b.name);
    }
    // Each lambda keeps the bare pointer, which stays valid because string literals live as long
    // as the program. Pointer uses it to tell a tap from a press and to word its errors.
    for (const char* pointer : {"tap", "press"}) {
        engine::ScriptHooks::RegisterCommand(pointer,
                                             [this, pointer](const Args& args, Json&, std::string& error) {
                                                 return Pointer(pointer, args, error);
                                             });
        names.push_back(pointer);
    }
    return names;
}

bool ScriptDriver::Execute(const std::string& command, const std::vector<std::string>& args,
                           const std::string& line, Json& answer, std::string& error) {
    if (const auto* c = engine::ScriptHooks::FindCommandEntry(command)) {
        // Cuts the command off by its length, which needs a line that starts with it; RunLine
        // passes the trimmed one. "click  Play Now" arrives as the one argument "Play Now".
        if (c->form == Form::Text) return c->run({Trim(line.substr(command.size()))}, answer, error);
        return c->run(args, answer, error);
    }
    // Reached only when the registry has no such entry, so a game command that is not registered
    // at present is told apart from a misspelt one.
    if (IsGameCommand(command)) {
        error = command + ": not available in this scene";
        return false;
    }
    error = "unknown command " + Quote(command);
    return false;
}

bool ScriptDriver::Dump(const std::string& what, Json& answer, std::string& error) {
    Json value;
    // A registered dump is looked up first and so takes precedence over a built-in subject of the
    // same name.
    if (const auto* fn = engine::ScriptHooks::FindDump(what)) {
        value = (*fn)();
    } else {
        bool known = false;
        value = BuiltinDump(what, logCursor_, known);
        if (!known) {
            error = IsGameDump(what) ? "dump " + what + ": not available in this scene"
                                     : "dump: unknown subject " + Quote(what);
            return false;
        }
        // A null value for a known subject is an error only on this path; a registered dump that
        // returns null is answered with "value": null.
        if (value.is_null()) {
            error = "dump " + what + ": not available in this build";
            return false;
        }
    }
    answer = Json::object();
    answer["dump"] = what;
    // An object's members are placed beside the subject: {"n": 3} from subject x becomes {"dump":
    // "x", "n": 3}, while a plain 3 becomes {"dump": "x", "value": 3}. A member called "dump" is
    // left out, since it would overwrite the subject.
    if (value.is_object()) {
        for (auto& [k, v] : value.items())
            if (k != "dump") answer[k] = v;
    } else {
        answer["value"] = value;
    }
    return true;
}

}  // namespace armybattle
