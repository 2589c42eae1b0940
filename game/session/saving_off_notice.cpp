/*
 * Turns the storage layer's failure reports into a red bar along the top of the screen.
 * ConnectSavingOffNotice registers the two report functions with storage; each composes a line in
 * Chinese and English and passes it to Show. Show finds or builds the notice object, sets its
 * text, restarts the countdown and activates it. Update runs the countdown down and then hides the
 * object instead of destroying it, so the next report reuses it.
 */
#include "game/session/saving_off_notice.h"

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/storage/paths.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"

namespace game {

void SavingOffNotice::Update() {
    // Unscaled time keeps the countdown running while the game is paused or slowed.
    secondsLeft -= engine::Time::unscaledDeltaTime();
    if (secondsLeft <= 0) gameObject->SetActive(false);
}

namespace {
using engine::widgets::UIObject;

engine::GameObject* BuildNotice() {
    engine::GameObject* root = UIObject(SavingOffNotice::kObjectName, nullptr);
    root->AddComponent<engine::Canvas>()->sortingOrder = 950;  // over the game and its ads
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<SavingOffNotice>();
    engine::Object::DontDestroyOnLoad(root);

    engine::GameObject* bar = UIObject("Bar", root->transform);
    auto* rt = bar->GetComponent<engine::RectTransform>();
    // Anchored to both top corners with the pivot on the top edge, so the bar spans its parent's
    // width and hangs 90 units down.
    rt->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    rt->pivot = {0.5f, 1.0f};
    rt->SetSizeDelta({0.0f, 90.0f});
    auto* image = bar->AddComponent<engine::Image>();
    image->color = engine::Color{0.55f, 0.05f, 0.05f, 0.85f};
    image->raycastTarget = false;

    engine::GameObject* label = UIObject("Text", bar->transform);
    label->GetComponent<engine::RectTransform>()->Stretch();
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 26;
    text->color = engine::Color::white();
    return root;
}

void Show(const std::string& line) {
    // An expired notice is inactive; a search that skipped inactive objects would build a second
    // one.
    engine::GameObject* root = engine::GameObject::FindIncludingInactive(SavingOffNotice::kObjectName);
    if (!root) root = BuildNotice();
    // The path must match the names given in BuildNotice, otherwise the old text silently stays.
    if (engine::Transform* t = root->transform->Find("Bar/Text"))
        if (auto* text = t->gameObject->GetComponent<engine::Text>()) text->text = line;
    // Needed on reuse: with the expired value still at or below zero, the next Update would hide
    // the notice at once.
    if (auto* notice = root->GetComponent<SavingOffNotice>()) notice->secondsLeft = 12;
    root->SetActive(true);
}
}  // namespace

void ShowSavingOffNotice(const std::string& path, const std::string& reason) {
    std::string file = std::filesystem::path(path).filename().string();
    Show("无法读取 " + file + "，本次不会保存。Cannot read " + file + " (" + reason +
         "): nothing is saved this session.");
}

void ShowNotSavedNotice(engine::Storage::NotSavedKind kind, const std::string& path,
                        const std::string& reason) {
    std::string file = std::filesystem::path(path).filename().string();
    switch (kind) {
        case engine::Storage::NotSavedKind::FolderInUse:
            Show(
                "另一个游戏窗口正在使用存档，本窗口不会保存。Another armybattle window is using the "
                "data folder: nothing is saved in this one.");
            return;
        case engine::Storage::NotSavedKind::FolderRefused:
            Show(
                "存档文件夹是一个链接，本次不会保存。The data folder is a link: nothing is saved this "
                "session.");
            return;
        case engine::Storage::NotSavedKind::WriteFailed:
            Show("无法保存 " + file + "，游戏会再次尝试。Could not save " + file + " (" + reason +
                 "); the game will try again.");
            return;
    }
}

void ConnectSavingOffNotice() {
    engine::Storage::SetSavingOffNotice(ShowSavingOffNotice);
    engine::Storage::SetNotSavedNotice(ShowNotSavedNotice);
}

}  // namespace game
