/*
 * Splits the level buttons of one panel into pages and keeps one page active at a time. Start
 * collects the buttons in level order and opens the page of the saved level. After that, keys and
 * wheel turn pages through ShowPage, which clamps the page number and sets the arrows and the
 * count. The list is built once in Start, so a button added to the panel later is not paged.
 */
#include "game/scenes/level_pages.h"

#include <algorithm>
#include <string>

#include "engine/core/input.h"
#include "engine/ui/ui.h"
#include "game/session/front_end_session.h"
#include "game/session/save_data.h"
#include "game/session/zuv_level_selection.h"

namespace game {

// Index 27 is place 7 on its page: column 2, row 1, so {0, 80}. Index 7 has the same spot one page
// earlier.
engine::Vector2 LevelButtonPosition(int k) {
    const int onPage = k % kLevelsPerPage;
    const int col = onPage % 5, row = onPage / 5;
    return {(static_cast<float>(col) - 2) * 250.0f, 240 - static_cast<float>(row) * 160.0f};
}

void LevelPages::Collect() {
    buttons_.clear();
    engine::GameObject* panel = LevelsPanel.get();
    if (!panel) return;
    struct Numbered {
        int number;
        engine::GameObject* button;
    };
    std::vector<Numbered> found;
    for (engine::Transform* child : panel->transform->children()) {
        int n = 0;
        if (child && ZUV_LevelSelection::ParseLevelNumber(child->gameObject->name, n))
            found.push_back({n, child->gameObject});
    }
    // Pages follow the parsed number, not the child order; equal numbers keep their child order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    for (const Numbered& f : found) buttons_.emplace_back(f.button);
}

int LevelPages::pageCount() const {
    // Rounds up: 41 buttons give 60 / 20 = 3 pages. An empty list still counts as one page, which
    // keeps the clamp range in ShowPage valid.
    return std::max(1, (static_cast<int>(buttons_.size()) + kLevelsPerPage - 1) / kLevelsPerPage);
}

void LevelPages::Start() {
    Collect();
    InitializeFrontEndSessionIfNeeded();
    // The next level to play: the one after the last won, within the buttons.
    const int reached =
        std::clamp(SaveData::Current().Level, 1, std::max(1, static_cast<int>(buttons_.size())));
    // Level 20 opens page 0, level 21 opens page 1.
    ShowPage((reached - 1) / kLevelsPerPage);
}

void LevelPages::ShowPage(int page) {
    page_ = std::clamp(page, 0, pageCount() - 1);
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (engine::GameObject* b = buttons_[i].get())
            b->SetActive(static_cast<int>(i) / kLevelsPerPage == page_);
    const bool paged = pageCount() > 1;
    // The arrows only where there is a page to go to; the count only when
    // there is more than one page.
    if (engine::Button* p = Previous.get()) p->gameObject->SetActive(paged && page_ > 0);
    if (engine::Button* n = Next.get()) n->gameObject->SetActive(paged && page_ + 1 < pageCount());
    if (engine::Text* t = PageLabel.get()) {
        t->gameObject->SetActive(paged);
        t->text = std::to_string(page_ + 1) + " / " + std::to_string(pageCount());
    }
}

void LevelPages::Update() {
    if (pageCount() < 2) return;
    const float wheel = engine::Input::mouseScrollDelta();
    // A right arrow press wins over a positive wheel move in the same frame. Past either end
    // ShowPage clamps back to the page already shown.
    if (engine::Input::GetKeyDown(engine::KeyCode::RightArrow) || wheel < 0)
        ShowPage(page_ + 1);
    else if (engine::Input::GetKeyDown(engine::KeyCode::LeftArrow) || wheel > 0)
        ShowPage(page_ - 1);
}

}  // namespace game
