/*
 * Lists saved battle records as pages of rows, and turns clicks on a row into either a queued
 * replay or a fresh start from the recorded armies. Building the scene reads the records into
 * shared rows, and the paging buttons then change the page number and have the rows redrawn. A
 * replay click rereads and checks the record, then leaves it in state held by the engine context.
 * Outside code collects it from there and reports the result back, which ends up in the same
 * message line as a refusal.
 */
#include "game/scenes/battle_history_scene.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/host/application.h"
#include "engine/ui/back_key.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/replay/battle_history.h"
#include "game/replay/content_digest.h"
#include "game/replay/layout_placement.h"
#include "game/replay/replay_runner.h"
#include "game/scenes/layout_panel.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/game_manager.h"
#include "game/session/scenes.h"

namespace game {

namespace {

using engine::GameObject;

const engine::Color kButton{0.18f, 0.32f, 0.62f, 0.95f};
const engine::Color kDisabled{0.35f, 0.35f, 0.4f, 0.9f};

// The replay the player asked for, played by the app between two frames in
// an engine context of its own (so the player's save and this scene are never
// touched), and the line that tells the player how it went.
struct ReplayWatch {
    // Filled by QueueReplay and emptied by TakeQueuedReplay; a later accepted click replaces a
    // record not yet taken.
    std::optional<BattleRecord> pending;
    engine::Ref<engine::Text> message;
};
// One instance per engine context, so taking the replay and showing its outcome must happen with
// the history screen's context current, not the replay's own.
ReplayWatch& Watch() {
    return engine::Context::Current().Part<ReplayWatch>();
}

// The log gets every message, while the screen gets it only if the label exists. The label starts
// inactive and is switched on here.
void ShowReplayMessage(const std::string& text) {
    engine::Debug::Log("BattleHistory: " + text);
    if (engine::Text* t = Watch().message.get()) {
        t->text = text;
        t->gameObject->SetActive(true);
    }
}

// Reads the file again instead of using the row's copy, so a file removed or damaged since the
// list was built is refused here. A refusal returns before pending is touched.
void QueueReplay(const std::string& recordPath) {
    // What this game can tell at once is said at once, before the replay starts.
    BattleRecord record;
    std::string error, warning;
    if (!ReadRecordFile(recordPath, record, error)) {
        ShowReplayMessage("无法回放：记录无法读取（" + error + "）");
        return;
    }
    if (!CheckRecordFits(record, error, warning)) {
        // A differing content digest takes precedence over the error text from the check, as it
        // gives the player a plainer reason.
        ShowReplayMessage(record.contentDigest != CurrentContentDigest()
                              ? "无法回放：这条记录由另一版游戏内容录制"
                              : "无法回放：" + error);
        return;
    }
    engine::Debug::Log("BattleHistory: replaying " + recordPath);
    Watch().pending = std::move(record);
}

struct Row {
    std::string path;
    BattleRecord record;
};

// What a row says: date, where, armies in brief, result, duration, kills.
std::string Describe(const BattleRecord& r) {
    int a = 0, b = 0;
    // Team 0 counts into a, any other team into b.
    for (const Placement& p : r.placements) (p.team == 0 ? a : b) += 1;
    // Any winner other than "draw" or "TeamA" reads as a defeat, an empty one included.
    const char* result = r.winner == "draw" ? "平局" : r.winner == "TeamA" ? "胜利" : "失败";
    // Kills are derived from what is left of team B: a total of 20 with 3 remaining gives 17.
    const int kills = r.stats.TeamBTotal - r.stats.TeamBCount;
    char buf[256];
    // The strings behind these c_str() calls are temporaries that live until the whole call ends.
    // Moving one out into a pointer variable would leave it dangling.
    std::snprintf(
        buf, sizeof buf, "%s  %s  %d 对 %d  %s  %.1f 秒  击杀 %d", r.date.substr(0, 16).c_str(),
        r.sandbox ? "沙盒"
                  : (r.scene == "GamePlay" ? ("关卡 " + std::to_string(r.level)).c_str() : r.scene.c_str()),
        a, b, result, r.duration, kills);
    return buf;
}

// The session fields and the pending layout are set before the load is requested. Outside sandbox
// only team 0's placements go into the layout: a level record with 12 own and 15 enemy units
// passes on 12.
void Retry(const BattleRecord& r) {
    GameManager& gm = GameManager::Instance();
    gm.CurrentLevel = r.level;
    gm.Sandbox = r.sandbox;
    gm.SessionStatus = 1;
    ArmyLayout layout;
    layout.name = "retry";
    for (const Placement& p : r.placements)
        if (p.team == 0 || r.sandbox) layout.units.push_back(p);
    SetPendingLayout(std::move(layout));
    engine::SceneManager::LoadScene(ToString(Scenes::GamePlay));
}

// Owned jointly by the paging buttons' listeners, which keeps it alive after the build function
// returns.
class HistoryPage {
public:
    std::vector<std::shared_ptr<Row>> rows;
    // Zero-based. The paging buttons may push it out of range for a moment; Show clamps it before
    // use.
    int page = 0;
    engine::Ref<GameObject> list;
    engine::Ref<engine::Text> pageText;

    void Show();
};

void HistoryPage::Show() {
    using namespace widgets;
    GameObject* parent = list.get();
    if (!parent) return;
    // Counting down keeps the remaining indexes valid even if a child leaves its parent as it is
    // destroyed.
    for (int i = parent->transform->childCount() - 1; i >= 0; --i)
        engine::Object::Destroy(parent->transform->GetChild(i)->gameObject);
    // Rounds up: 17 rows at 8 a page give 24 / 8 = 3 pages. No rows would give 0, so the minimum
    // of 1 keeps the clamp's upper bound from falling below its lower one.
    const int pages =
        std::max(1, (static_cast<int>(rows.size()) + kHistoryRowsPerPage - 1) / kHistoryRowsPerPage);
    page = std::clamp(page, 0, pages - 1);
    if (auto* t = pageText.get()) t->text = std::to_string(page + 1) + " / " + std::to_string(pages);
    if (rows.empty()) Label("Empty", parent->transform, {0, 0}, {1200, 80}, "还没有战斗记录", 36);
    for (int k = 0; k < kHistoryRowsPerPage; ++k) {
        // On the third page (page = 2) k = 0 maps to row 16; with 17 rows k = 1 maps to 17 and
        // ends the loop.
        const size_t i = static_cast<size_t>(page * kHistoryRowsPerPage + k);
        if (i >= rows.size()) break;
        std::shared_ptr<Row> row = rows[i];
        // Rows are centred on the list, from y = 280 down to -280 for the eighth; a step of 80 and
        // a height of 70 leave a gap of 10.
        GameObject* line =
            Box("Row" + std::to_string(k), parent->transform, {0, 280 - 80.0f * k}, {1600, 70});
        Label("Text", line->transform, {-220, 0}, {1100, 60}, Describe(row->record), 28);
        engine::Button* replay = TextButton("Replay", line->transform, {480, 0}, {180, 60}, "回放", kButton);
        replay->onClick.AddListener([row] { QueueReplay(row->path); });
        // Retry loads the GamePlay scene whatever the record says, so records from other scenes
        // get a disabled button.
        const bool canRetry = row->record.scene == "GamePlay";
        engine::Button* retry =
            TextButton("Retry", line->transform, {680, 0}, {180, 60}, "重试", canRetry ? kButton : kDisabled);
        retry->interactable = canRetry;
        retry->onClick.AddListener([row] { Retry(row->record); });
    }
}

}  // namespace

std::optional<BattleRecord> TakeQueuedReplay() {
    // The exchange empties the slot as it hands the record over; moving out of the optional alone
    // would leave it engaged, and the next call would return a record again.
    return std::exchange(Watch().pending, std::nullopt);
}

void ShowReplayOutcome(const ReplayResult& r) {
    switch (r.status) {
        case ReplayResult::Status::Agreed:
            ShowReplayMessage("回放结束：与记录一致");
            return;
        case ReplayResult::Status::Stopped:
            ShowReplayMessage("回放已停止");
            return;
        case ReplayResult::Status::Refused:
            // An empty reason gets a general text, and a long one is cut to 160 bytes to suit the
            // single message line.
            ShowReplayMessage("无法回放：" +
                              (r.message.empty() ? std::string("记录无法读取") : r.message.substr(0, 160)));
            return;
        case ReplayResult::Status::Desync:
            break;
    }
    // A report that is no object or lacks "second" yields 0, and the message then leaves out the
    // time.
    const int second = r.report.is_object() ? r.report.value("second", 0) : 0;
    ShowReplayMessage(second > 0 ? "回放与记录不一致（第 " + std::to_string(second) +
                                       " 秒）：这条记录无法重现这场战斗"
                                 : "回放与记录不一致：这条记录无法重现这场战斗");
}

void BuildBattleHistoryScene() {
    using namespace widgets;
    engine::CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    GameObject* cam = engine::CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    GameObject* canvas = widgets::FittedCanvas();
    Panel("Background", canvas->transform, {0.1f, 0.14f, 0.2f, 1});
    Label("Title", canvas->transform, {0, 440}, {1000, 100}, "战斗记录", 72);

    auto page = std::make_shared<HistoryPage>();
    std::vector<HistoryEntry> entries = ListHistory(HistoryDir());
    // Newest first; a file that no longer reads is skipped with a line.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto row = std::make_shared<Row>();
        std::string error;
        if (!ReadRecordFile(it->path, row->record, error)) {
            engine::Debug::LogWarning("BattleHistory: " + error);
            continue;
        }
        row->path = it->path;
        page->rows.push_back(row);
    }
    page->list = Box("Rows", canvas->transform, {0, 0}, {1700, 700});
    engine::Text* message = Label("ReplayMessage", canvas->transform, {0, 360}, {1600, 60}, "", 30);
    message->gameObject->SetActive(false);
    // Each build points the shared state at its own label, so messages go to the newest history
    // screen.
    Watch().message = message;
    page->pageText = Label("Page", canvas->transform, {0, -420}, {300, 60}, "", 32);
    TextButton("PrevPage", canvas->transform, {-300, -420}, {220, 70}, "上一页", kButton)
        ->onClick.AddListener([page] {
            --page->page;
            page->Show();
        });
    TextButton("NextPage", canvas->transform, {300, -420}, {220, 70}, "下一页", kButton)
        ->onClick.AddListener([page] {
            ++page->page;
            page->Show();
        });
    TextButton("BackBtn", canvas->transform, {-800, 440}, {220, 80}, "返回", kButton)
        ->onClick.AddListener([] { engine::SceneManager::LoadScene(ToString(Scenes::MainMenu)); });
    // The back key does what 返回 does, never the host's quit question.
    canvas->AddComponent<engine::BackKeyHandler>()->otherwise = [] {
        engine::SceneManager::LoadScene(ToString(Scenes::MainMenu));
        return true;
    };
    // Comes last because it needs the rows, the list box and the page label already in place.
    page->Show();
}

void RegisterReplayScreens() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::SceneManager::Register(kBattleHistoryScene, [] { BuildBattleHistoryScene(); });
    engine::SceneManager::AddSceneLoaded([](const engine::Scene& s) {
        if (s.name == ToString(Scenes::GamePlay)) BuildLayoutPanel();
    });
    // The import's returned text is shown as the layout message, whichever way the import went.
    engine::Application::SetFileDropHandler(
        [](const std::string& path) { ShowLayoutMessage(ImportDroppedLayout(path)); });
}

}  // namespace game
