// The dumps the driver answers itself. Values come from the simulation only
// (frame counts, game time), never from the wall clock, so two runs with the
// same seed and script print the same lines.
#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/script_driver.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/game_services.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"

namespace armybattle {

using engine::Json;

namespace {

// Four decimals keep dumps readable; the simulation itself is not rounded.
double Round4(double v) {
    // Rounds halves away from zero: 1.23456 scales to 12345.6, rounds to 12346 and comes back as
    // 1.2346.
    return std::round(v * 10000.0) / 10000.0;
}

Json Vec(engine::Vector3 v) {
    return Json::array({Round4(v.x), Round4(v.y), Round4(v.z)});
}

// Demangles the component's type name and keeps what follows the last "::", so a type a::b::C
// prints as "C". A name without "::" is returned whole.
std::string TypeName(const engine::Component& c) {
    const char* mangled = typeid(c).name();
    int status = 0;
    // __cxa_demangle hands back a malloc'd buffer that the caller owns, so the deleter must be
    // std::free, not delete. When it fails, the status is nonzero and the mangled name is used
    // instead.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                             std::free);
    std::string name = status == 0 && d ? d.get() : mangled;
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Recurses down the transform hierarchy, depth first. Inactive objects stay in, told apart by
// "active", while children that are no longer alive are left out. Tag and layer are written only
// when they differ from "Untagged" and 0, so a missing key means that default.
Json ObjectTree(const engine::GameObject* g) {
    Json o = Json::object();
    o["name"] = g->name;
    o["active"] = g->activeSelf();
    if (g->tag != "Untagged") o["tag"] = g->tag;
    if (g->layer() != 0) o["layer"] = g->layer();
    o["position"] = Vec(g->transform->position());
    // The transform is skipped because its position is already written above. The key is left out
    // when no other live component remains.
    Json comps = Json::array();
    for (auto& c : g->components())
        if (c->alive() && c.get() != g->transform) comps.push_back(TypeName(*c));
    if (!comps.empty()) o["components"] = comps;
    // The count is taken before the alive test, so "children" can be an empty list when none of
    // them is alive.
    if (g->transform->childCount() > 0) {
        Json kids = Json::array();
        for (const engine::Transform* t : g->transform->children())
            if (t->gameObject->alive()) kids.push_back(ObjectTree(t->gameObject));
        o["children"] = kids;
    }
    return o;
}

Json DumpScene() {
    engine::Scene scene = engine::SceneManager::GetActiveScene();
    Json objects = Json::array();
    for (engine::GameObject* g : engine::Engine::Get().RootObjects()) objects.push_back(ObjectTree(g));
    return Json{{"name", scene.name}, {"index", scene.buildIndex}, {"objects", objects}};
}

Json DumpTime() {
    using engine::Time;
    return Json{{"frame", Time::frameCount()},
                {"time", Round4(Time::time())},
                {"unscaledTime", Round4(Time::unscaledTime())},
                {"timeScale", Round4(Time::timeScale())},
                {"deltaTime", Round4(Time::deltaTime())},
                {"fixedDeltaTime", Round4(Time::fixedDeltaTime())},
                {"playerTimeScale", Round4(Time::playerTimeScale())},
                {"playerFramesPerStep", Time::playerFramesPerStep()}};
}

const char* LevelName(engine::LogLevel l) {
    switch (l) {
        case engine::LogLevel::Log:
            return "log";
        case engine::LogLevel::Warning:
            return "warning";
        case engine::LogLevel::Error:
            return "error";
        case engine::LogLevel::Debug:
            return "debug";
    }
    // Reached only by a value outside the four enumerators. Leaving out a default label lets
    // compilers warn when an enumerator is added without a case.
    return "log";
}

// Writes only the entries from the caller's cursor on, then moves the cursor to the end. With the
// cursor at 3 and five entries, those at indexes 3 and 4 are written and the cursor becomes 5; a
// second dump with nothing logged in between gives an empty list.
Json DumpLog(size_t& cursor) {
    const auto& entries = engine::Debug::Entries();
    // The sink may have been cleared since the last dump.
    if (cursor > entries.size()) cursor = 0;
    Json lines = Json::array();
    for (size_t i = cursor; i < entries.size(); ++i)
        lines.push_back(Json{{"level", LevelName(entries[i].level)}, {"text", entries[i].text}});
    cursor = entries.size();
    return Json{{"entries", lines}};
}

Json DumpSettings() {
    Json values = Json::object();
    for (auto& [k, v] : engine::PlayerPrefs::All()) values[k] = v;
    return Json{{"values", values}};
}

// Strings stay strings and ints stay numbers. std::get<int> throws if the variant holds anything
// else, so a further HostArg alternative would need its own branch here.
Json ArgsJson(const std::vector<engine::HostArg>& args) {
    Json a = Json::array();
    for (auto& arg : args) {
        if (auto* s = std::get_if<std::string>(&arg))
            a.push_back(*s);
        else
            a.push_back(std::get<int>(arg));
    }
    return a;
}

// The mode, the recorded calls and the overlay state are written only when a simulated host is
// current; with "other" or "none" those keys are absent. The keys after that block don't depend on
// the host pointer and are written every time.
Json DumpHost() {
    Json o = Json::object();
    engine::SimulatedAdHost* host = engine::CurrentSimulatedHost();
    o["host"] = host ? "simulated" : (engine::HostBridge::Get() ? "other" : "none");
    if (host) {
        o["mode"] = engine::AdHostModeName(host->mode());
        Json calls = Json::array();
        for (auto& c : host->Calls())
            calls.push_back(Json{{"method", c.method}, {"args", ArgsJson(c.args)}, {"frame", c.frame}});
        o["calls"] = calls;
        o["scheduled"] = host->ScheduledNotices();
        o["toast"] = host->overlay().toast;
        o["showingAd"] = host->overlay().showingAd;
        o["adLabel"] = host->overlay().adLabel;
        o["banner"] = host->overlay().banner;
        o["quitQuestion"] = host->overlay().quitQuestion;
    }
    o["pendingMessages"] = engine::HostBridge::PendingMessages();
    o["openedUrls"] = engine::Application::OpenedUrls();
    o["gameServices"] = engine::GameServices::Calls();
    o["online"] = engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
    o["quitRequested"] = engine::Application::quitRequested();
    return o;
}

}  // namespace

namespace {
// Rectangles are rounded to two decimals, so 12.346 becomes about 12.35. Empty type and text are
// left out, and "value" is written only for sliders and toggles, so a reader must test for these
// keys.
engine::Json DumpUI() {
    using engine::Json;
    Json elements = Json::array();
    auto r2 = [](float v) { return std::round(v * 100.0f) / 100.0f; };
    for (const engine::UIElementInfo& e : engine::UI::Dump()) {
        Json o = Json::object();
        o["name"] = e.name;
        o["path"] = e.path;
        if (!e.type.empty()) o["type"] = e.type;
        o["active"] = e.active;
        o["rect"] = Json::array({r2(e.rect.x), r2(e.rect.y), r2(e.rect.width), r2(e.rect.height)});
        if (!e.text.empty()) o["text"] = e.text;
        o["interactable"] = e.interactable;
        if (e.type == "Slider" || e.type == "Toggle") o["value"] = e.value;
        elements.push_back(o);
    }
    return Json{{"elements", elements}};
}
}  // namespace

// Picks the dump by exact name. An unknown name returns a null Json with `known` false, which lets
// the caller tell it from a real dump. The log cursor belongs to the caller and must be kept
// between calls; only "log" moves it.
Json BuiltinDump(const std::string& what, size_t& logCursor, bool& known) {
    known = true;
    if (what == "scene") return DumpScene();
    if (what == "time") return DumpTime();
    if (what == "log") return DumpLog(logCursor);
    if (what == "settings") return DumpSettings();
    if (what == "host") return DumpHost();
    if (what == "ui") return DumpUI();
    known = false;
    return nullptr;
}

}  // namespace armybattle
