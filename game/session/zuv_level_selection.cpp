/*
 * Runs the level selection screen: it turns the numbered buttons of a panel into level choices,
 * locks those not reached yet and loads the next scene behind a progress bar. Start prepares the
 * session first, because the sound setting and the locks are read from the save, then collects the
 * buttons and sets which can be pressed. A press stores the level in GameManager, where the level
 * controller picks it up, and starts the loading coroutine. Update watches the back key and
 * returns to the previous scene.
 */
#include "game/session/zuv_level_selection.h"

#include <algorithm>
#include <climits>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/session/front_end_session.h"
#include "game/session/game_manager.h"
#include "game/session/save_data.h"

namespace game {

namespace {
engine::Ref<ZUV_LevelSelection>& InstanceRef() {
    struct InstanceRefPart {
        engine::Ref<ZUV_LevelSelection> instance{};
    };
    return engine::Context::Current().Part<InstanceRefPart>().instance;
}
}  // namespace

ZUV_LevelSelection* ZUV_LevelSelection::Instance() {
    return InstanceRef().get();
}

// Accepts an optional sign followed by digits only: "12" and "+7" pass, while "", "-" and "7a"
// fail. `out` is written only on success.
bool ZUV_LevelSelection::ParseLevelNumber(const std::string& name, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
    if (i == name.size()) return false;
    long long v = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + (name[i] - '0');
        // Stopping one above INT_MAX lets the digits of INT_MIN through until the sign is applied,
        // and keeps the sum far from overflowing. The check after the loop then refuses that value
        // without a minus.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

void ZUV_LevelSelection::Awake() {
    if (!InstanceRef().get()) InstanceRef() = this;
}

// A duplicate that was never registered must not clear the slot of the live one.
void ZUV_LevelSelection::OnDestroy() {
    if (InstanceRef().get() == this) InstanceRef() = nullptr;
}

void ZUV_LevelSelection::Start() {
    if (auto* bar = FillBar.get()) bar->SetValue(0);
    engine::Time::timeScale() = 1;
    SetAudioOutputPaused(false);
    if (auto* g = LoadingScreen.get()) g->SetActive(false);
    InitializeFrontEndSessionIfNeeded();
    // The output was switched on above without regard to the settings; only now is the save there
    // to be asked.
    if (!SaveData::Current().Sound) StopListener();
    CacheButtons();
    LevelsInit();
}

void ZUV_LevelSelection::Update() {
    // The phone's back key (Escape or Backspace on the desktop) leaves while it
    // is held; the press is used up here, so the host does not ask to quit.
    bool held =
        engine::Input::GetKey(engine::KeyCode::Escape) || engine::Input::GetKey(engine::KeyCode::Backspace);
    if (!held) return;
    engine::Input::UseBackKey();
    // The key stays held over many frames, so a load already under way must not be requested again
    // on each of them.
    if (!engine::SceneManager::LoadPending()) BackBtn();
}

void ZUV_LevelSelection::CacheButtons() {
    LevelButtons.clear();
    engine::GameObject* panel = LevelsPanel.get();
    if (!panel) {
        engine::Debug::LogError("ZUV_LevelSelection: no LevelsPanel assigned in the inspector !");
        return;
    }
    struct Numbered {
        int number;
        engine::Button* button;
    };
    std::vector<Numbered> found;
    for (engine::Button* b : panel->GetComponentsInChildren<engine::Button>(true)) {
        // The search can also return a button on the panel itself, which stands for no level.
        if (b->gameObject == panel) continue;
        int n = 0;
        if (!ParseLevelNumber(b->gameObject->name, n)) {
            // One badly named button must not cost the player every other level.
            engine::Debug::LogError("ZUV_LevelSelection: level button '" + b->gameObject->name +
                                    "' is not named with a whole number; it is skipped");
            continue;
        }
        found.push_back({n, b});
    }
    // Sorts by number, not by text, so "10" comes after "2". Buttons with equal numbers keep the
    // order in which they were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    // The listeners hold this reference instead of a bare `this`, so a click after the screen is
    // destroyed does nothing.
    engine::Ref<ZUV_LevelSelection> self(this);
    for (size_t i = 0; i < found.size(); ++i) {
        engine::Button* b = found[i].button;
        LevelButtons.emplace_back(b);
        // The level is the button's place in the sorted list, not its name: buttons named 1, 2 and
        // 4 open levels 1, 2 and 3.
        const int level = static_cast<int>(i) + 1;
        b->onClick.AddListener([self, level] {
            if (auto* s = self.get()) s->PlayLevel(level);
        });
        b->onClick.AddListener([self] {
            if (auto* s = self.get())
                if (auto* click = s->ButtonClick.get()) click->Play();
        });
    }
    if (static_cast<int>(LevelButtons.size()) < PlayableLevels)
        engine::Debug::LogWarning("ZUV_LevelSelection: " + std::to_string(LevelButtons.size()) +
                                  " level buttons for " + std::to_string(PlayableLevels) +
                                  " playable levels; the levels without a button cannot be chosen");
}

void ZUV_LevelSelection::LevelsInit() {
    const int reached = SaveData::Current().Level;
    for (size_t n = 0; n < LevelButtons.size(); ++n) {
        engine::Button* b = LevelButtons[n].get();
        if (!b) continue;
        const int i = static_cast<int>(n);
        // Indices count from 0 and `reached` from 1: with 3 reached, indices 0 to 2 open, which
        // are levels 1 to 3. With Locked off, every playable level is open.
        b->interactable = i < PlayableLevels && (!Locked || i < reached);
    }
}

void ZUV_LevelSelection::PlayLevel(int level) {
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = level;
    // With this value SpawnPlayers uses the player's chosen slot instead of the level's own
    // primary player.
    gm.SessionStatus = 1;
    if (auto* g = LoadingScreen.get()) g->SetActive(true);
    engine::StartCoroutine(this, LoadLevelScene());
}

engine::Coroutine ZUV_LevelSelection::LoadLevelScene() {
    async_ = engine::SceneManager::LoadSceneAsync(ToString(NextScene));
    // Giving up the frame on each pass lets the load advance and the bar be drawn; the bar is
    // looked up anew each time, as it may be gone by then.
    while (async_ && !async_->isDone) {
        if (auto* bar = FillBar.get()) bar->SetValue(async_->progress);
        co_await engine::NextFrame();
    }
}

void ZUV_LevelSelection::BackBtn() {
    engine::SceneManager::LoadScene(ToString(PreviousScene));
}

void ZUV_LevelSelection::AackBtn() {
    engine::SceneManager::LoadScene(ToString(Scenes::MainMenu));
}

void ZUV_LevelSelection::StartListener() {
    SetAudioOutputPaused(false);
}

void ZUV_LevelSelection::StopListener() {
    SetAudioOutputPaused(true);
}

}  // namespace game
