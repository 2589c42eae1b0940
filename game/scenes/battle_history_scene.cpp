#include "game/scenes/battle_history_scene.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/host/application.h"
#include "engine/host/launch_options.h"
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

extern char** environ;

namespace game {

namespace {

using engine::GameObject;

const engine::Color kButton{0.18f, 0.32f, 0.62f, 0.95f};
const engine::Color kDisabled{0.35f, 0.35f, 0.4f, 0.9f};

// A replay playing in a process of its own, and the history screen's line
// that tells the player how it went. Kept beside the scene: a player may leave
// the screen while the replay plays.
struct ReplayChild {
    pid_t pid = -1;
    int fd = -1;  // the child's stderr, read without blocking
    std::string out;
    bool eof = false;
};
struct ReplayWatch {
    std::vector<ReplayChild> children;
    engine::Ref<engine::Text> message;
    bool hooked = false;
};
ReplayWatch& Watch() {
    return engine::Context::Current().Part<ReplayWatch>();
}

void ShowReplayMessage(const std::string& text) {
    engine::Debug::Log("BattleHistory: " + text);
    if (engine::Text* t = Watch().message.get()) {
        t->text = text;
        t->gameObject->SetActive(true);
    }
}

// What the player reads once the replay's process ended: its exit status
// (0 agreed, 1 desync, 2 refused) and its own line about it on stderr.
std::string ReplayOutcome(const std::string& err, int status) {
    auto lineAfter = [&](const std::string& mark) {
        const size_t at = err.rfind(mark);
        if (at == std::string::npos) return std::string();
        const size_t from = at + mark.size(), end = err.find('\n', from);
        return err.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    if (status == 0) return "回放结束：与记录一致";
    if (status == 1) {
        // "armybattle: replay desync: FILE: second N: ..."
        const std::string line = lineAfter("armybattle: replay desync: ");
        const size_t at = line.find(": second ");
        const int second = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 9);
        return second > 0
                   ? "回放与记录不一致（第 " + std::to_string(second) + " 秒）：这条记录无法重现这场战斗"
                   : "回放与记录不一致：这条记录无法重现这场战斗";
    }
    if (status == 2) {
        const std::string line = lineAfter("armybattle: replay refused: ");
        return "无法回放：" + (line.empty() ? std::string("记录无法读取") : line.substr(0, 160));
    }
    return "回放意外结束（退出码 " + std::to_string(status) + "）";
}

void PollReplays() {
    ReplayWatch& w = Watch();
    for (size_t i = 0; i < w.children.size();) {
        ReplayChild& c = w.children[i];
        char buf[4096];
        while (!c.eof) {
            const ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n == 0) {
                c.eof = true;
                break;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN) c.eof = true;
                break;
            }
            // Only the last lines matter; a runaway child cannot fill memory.
            c.out.append(buf, static_cast<size_t>(n));
            if (c.out.size() > (1u << 20)) c.out.erase(0, c.out.size() - (1u << 19));
            std::fwrite(buf, 1, static_cast<size_t>(n), stderr);  // its lines still reach our log output
        }
        if (!c.eof) {
            ++i;
            continue;
        }
        int status = 0;
        const pid_t done = ::waitpid(c.pid, &status, WNOHANG);
        if (done == 0) {
            ++i;
            continue;
        }
        ::close(c.fd);
        ShowReplayMessage(ReplayOutcome(c.out, WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        w.children.erase(w.children.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The game's own binary, given the record as one argument: no shell.
void SpawnReplay(const std::string& recordPath) {
    // What this game can tell at once is said at once, before any window opens.
    BattleRecord record;
    std::string error, warning;
    if (!ReadRecordFile(recordPath, record, error)) {
        ShowReplayMessage("无法回放：记录无法读取（" + error + "）");
        return;
    }
    if (!CheckRecordFits(record, error, warning)) {
        ShowReplayMessage(record.contentDigest != CurrentContentDigest()
                              ? "无法回放：这条记录由另一版游戏内容录制"
                              : "无法回放：" + error);
        return;
    }
    ReplayWatch& w = Watch();
    if (!w.hooked) {
        w.hooked = true;
        engine::Engine::Get().AddHook(engine::Phase::EndOfFrame, PollReplays);
    }
    std::vector<std::string> args = {"/proc/self/exe", "--replay", recordPath};
    if (engine::Launch().headless) args.push_back("--headless");
    const std::string content = engine::Resources::ContentDir();
    if (!content.empty()) {
        args.push_back("--content");
        args.push_back(content);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ShowReplayMessage("无法回放：回放进程无法启动");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its report goes to our output as ever; its stderr comes here, to be told on screen.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = 0;
    // The replay may outlive this screen and this process: its stderr writes
    // must then fail, not kill it. An ignored SIGPIPE is inherited across exec.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    ::sigaction(SIGPIPE, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        ShowReplayMessage("无法回放：回放进程无法启动");
        return;
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    w.children.push_back({pid, fds[0], {}, false});
}

struct Row {
    std::string path;
    BattleRecord record;
};

// What a row says: date, where, armies in brief, result, duration, kills.
std::string Describe(const BattleRecord& r) {
    int a = 0, b = 0;
    for (const Placement& p : r.placements) (p.team == 0 ? a : b) += 1;
    const char* result = r.winner == "draw" ? "平局" : r.winner == "TeamA" ? "胜利" : "失败";
    const int kills = r.stats.TeamBTotal - r.stats.TeamBCount;
    char buf[256];
    std::snprintf(
        buf, sizeof buf, "%s  %s  %d 对 %d  %s  %.1f 秒  击杀 %d", r.date.substr(0, 16).c_str(),
        r.sandbox ? "沙盒"
                  : (r.scene == "GamePlay" ? ("关卡 " + std::to_string(r.level)).c_str() : r.scene.c_str()),
        a, b, result, r.duration, kills);
    return buf;
}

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

class HistoryPage {
public:
    std::vector<std::shared_ptr<Row>> rows;
    int page = 0;
    engine::Ref<GameObject> list;
    engine::Ref<engine::Text> pageText;

    void Show();
};

void HistoryPage::Show() {
    using namespace widgets;
    GameObject* parent = list.get();
    if (!parent) return;
    for (int i = parent->transform->childCount() - 1; i >= 0; --i)
        engine::Object::Destroy(parent->transform->GetChild(i)->gameObject);
    const int pages =
        std::max(1, (static_cast<int>(rows.size()) + kHistoryRowsPerPage - 1) / kHistoryRowsPerPage);
    page = std::clamp(page, 0, pages - 1);
    if (auto* t = pageText.get()) t->text = std::to_string(page + 1) + " / " + std::to_string(pages);
    if (rows.empty()) Label("Empty", parent->transform, {0, 0}, {1200, 80}, "还没有战斗记录", 36);
    for (int k = 0; k < kHistoryRowsPerPage; ++k) {
        const size_t i = static_cast<size_t>(page * kHistoryRowsPerPage + k);
        if (i >= rows.size()) break;
        std::shared_ptr<Row> row = rows[i];
        GameObject* line =
            Box("Row" + std::to_string(k), parent->transform, {0, 280 - 80.0f * k}, {1600, 70});
        Label("Text", line->transform, {-220, 0}, {1100, 60}, Describe(row->record), 28);
        engine::Button* replay = TextButton("Replay", line->transform, {480, 0}, {180, 60}, "回放", kButton);
        replay->onClick.AddListener([row] {
            if (auto& start = HistoryReplayStarter()) start(row->path);
        });
        const bool canRetry = row->record.scene == "GamePlay";
        engine::Button* retry =
            TextButton("Retry", line->transform, {680, 0}, {180, 60}, "重试", canRetry ? kButton : kDisabled);
        retry->interactable = canRetry;
        retry->onClick.AddListener([row] { Retry(row->record); });
    }
}

}  // namespace

std::function<void(const std::string&)>& HistoryReplayStarter() {
    struct Starter {
        std::function<void(const std::string&)> start = SpawnReplay;
    };
    return engine::Context::Current().Part<Starter>().start;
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
    engine::Application::SetFileDropHandler(
        [](const std::string& path) { ShowLayoutMessage(ImportDroppedLayout(path)); });
}

}  // namespace game
