// The level buttons in pages: a mod may add levels past the first screen,
// and every one of them must be reachable. The buttons all stay children of
// the levels panel (the level selection finds them there); a page shows its
// own and hides the rest.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

// Level buttons on one page: five columns, four rows.
inline constexpr int kLevelsPerPage = 20;

class LevelPages : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> LevelsPanel;
    engine::Ref<engine::Button> Previous, Next;
    engine::Ref<engine::Text> PageLabel;

    // Opens on the page of the furthest level reached.
    void Start() override;
    // Left and right arrows and the wheel turn pages too.
    void Update() override;
    void ShowPage(int page);
    int page() const { return page_; }
    int pageCount() const;

private:
    void Collect();
    std::vector<engine::Ref<engine::GameObject>> buttons_;
    int page_ = 0;
};

// Where the k-th level button (from 0) sits on its page, in the panel's units.
engine::Vector2 LevelButtonPosition(int k);

}  // namespace game
