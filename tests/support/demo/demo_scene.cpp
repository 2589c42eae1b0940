/*
 * Builds and registers the "Demo" scene and the hooks that let a script drive it. The counter's
 * coroutine ticks until it is done; the dump, the summary and the headless run's end check look it
 * up by name at each call, so they hold no pointer into the scene and also work while it is not
 * loaded. Settings go through PlayerPrefs, the store the demo button counts its clicks in.
 */
#include "tests/support/demo/demo_scene.h"

#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/parse.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/script_hooks.h"
#include "engine/storage/settings.h"
#include "engine/view/camera.h"

namespace armybattle {

using engine::Json;

void DemoCounter::Start() {
    engine::StartCoroutine(this, Count());
}

engine::Coroutine DemoCounter::Count() {
    // Checked before each wait, so the coroutine ends right after the sixth tick, about 3 seconds
    // of game time after the start.
    while (!done()) {
        co_await engine::WaitForSeconds(0.5f);
        // Nothing suspends between this and the push below, so ticks and rolls.size() agree
        // whenever the coroutine is waiting.
        ++ticks;
        int roll = engine::Random::Range(1, 7);
        rolls.push_back(roll);
        engine::Debug::Log("Demo tick " + std::to_string(ticks) + " rolled " + std::to_string(roll));
    }
}

void DemoSpinner::Update() {
    // Scaling by the frame's length keeps the speed the same at any frame rate: 90 degrees per
    // second over a 0.02 s frame turns 1.8 degrees. A negative speed turns the other way.
    transform()->Rotate({0, degreesPerSecond * engine::Time::deltaTime(), 0});
}

// Accepts whatever name comes in and returns true for it. The entry joins name and argument with a
// space, while the log line leaves the argument out.
bool DemoReceiver::OnMessage(const std::string& method, const std::string& arg) {
    received.push_back(method + " " + arg);
    engine::Debug::Log("DemoReceiver got " + method);
    return true;
}

void BuildDemoCanvas();  // demo_ui.cpp

namespace {

// Null while no object of that name exists or it lacks the component; callers must check.
DemoCounter* FindCounter() {
    engine::GameObject* g = engine::GameObject::Find("DemoCounter");
    return g ? g->GetComponent<DemoCounter>() : nullptr;
}

void AddCube(const std::string& name, engine::Vector3 at, engine::Color color, float spin) {
    engine::GameObject* g = engine::CreateGameObject(name);
    g->transform->SetPosition(at);
    auto* r = g->AddComponent<engine::MeshRenderer>();
    r->mesh = "cube";
    r->material.name = name;
    r->material.color = color;
    g->AddComponent<DemoSpinner>()->degreesPerSecond = spin;
}

void BuildDemo() {
    engine::GameObject* ground = engine::CreateGameObject("DemoGround");
    auto* plane = ground->AddComponent<engine::MeshRenderer>();
    plane->mesh = "plane";
    plane->size = {20, 1, 20};
    plane->material.color = {0.35f, 0.55f, 0.3f, 1};

    AddCube("DemoCubeA", {-3, 0.5f, 0}, {0.8f, 0.2f, 0.2f, 1}, 90);
    AddCube("DemoCubeB", {0, 0.5f, 0}, {0.2f, 0.3f, 0.8f, 1}, -45);
    AddCube("DemoCubeC", {3, 0.5f, 0}, {0.9f, 0.8f, 0.2f, 1}, 180);

    engine::CreateGameObject("DemoCounter")->AddComponent<DemoCounter>();
    engine::CreateGameObject("DemoReceiver")->AddComponent<DemoReceiver>();
    BuildDemoCanvas();
    // Looks down on the cubes from behind, so touch-world has something to hit.
    engine::GameObject* cam = engine::CreateGameObject("DemoCamera");
    cam->tag = "MainCamera";
    cam->transform->SetPosition({0, 6, -10});
    // Comes after SetPosition because the direction is worked out from where the camera stands: 6
    // up and 10 back gives a downward tilt of about 31 degrees.
    cam->transform->LookAt(engine::Vector3{0, 0, 0});
    cam->AddComponent<engine::Camera>();
}

Json DemoDump() {
    Json o = Json::object();
    DemoCounter* c = FindCounter();
    // Tells whether the counter exists, not whether it is still counting: it stays true after the
    // last tick. Without the scene the same keys appear with zero and empty lists.
    o["running"] = c != nullptr;
    o["ticks"] = c ? c->ticks : 0;
    o["rolls"] = c ? c->rolls : std::vector<int>{};
    engine::GameObject* r = engine::GameObject::Find("DemoReceiver");
    DemoReceiver* rec = r ? r->GetComponent<DemoReceiver>() : nullptr;
    o["received"] = rec ? rec->received : std::vector<std::string>{};
    return o;
}

// Stores nothing unless there are two arguments and the second parses as an integer. "demo-setting
// DemoClicks 5" makes the button's next click log 6 times.
bool DemoSetting(const std::vector<std::string>& args, Json& answer, std::string& error) {
    if (args.size() != 2) {
        error = "demo-setting: expected KEY VALUE";
        return false;
    }
    const std::string& v = args[1];
    std::optional<int> value = engine::ParseInt(v);
    if (!value) {
        error = "demo-setting: expected a whole number, got '" + v + "'";
        return false;
    }
    engine::PlayerPrefs::SetInt(args[0], *value);
    answer = nullptr;
    return true;
}

std::vector<std::string> DemoSummary() {
    std::vector<std::string> lines;
    DemoCounter* c = FindCounter();
    int ticks = c ? c->ticks : 0;
    std::string rolls;
    if (c)
        for (int r : c->rolls) rolls += (rolls.empty() ? "" : " ") + std::to_string(r);
    lines.push_back("Demo scene: " + std::to_string(ticks) + " ticks in " +
                    std::to_string(engine::Time::frameCount()) + " frames");
    lines.push_back("Rolls: " + (rolls.empty() ? std::string("none") : rolls));
    lines.push_back("Objects in the scene: " + std::to_string(engine::Engine::Get().LiveObjectCount()));
    return lines;
}

}  // namespace

void RegisterDemo() {
    engine::SceneManager::Register("Demo", BuildDemo);
    engine::ScriptHooks::RegisterDump("demo", DemoDump);
    engine::ScriptHooks::RegisterCommand("demo-setting", DemoSetting);
    engine::ScriptHooks::HeadlessRun run;
    // False while there is no counter, so a run can't pass for finished before the scene is built.
    run.done = [] {
        DemoCounter* c = FindCounter();
        return c && c->done();
    };
    run.summary = DemoSummary;
    // Well above the 3 seconds or so that the six ticks need.
    run.defaultSeconds = 30;
    engine::ScriptHooks::RegisterHeadlessRun("Demo", run);
}

}  // namespace armybattle
