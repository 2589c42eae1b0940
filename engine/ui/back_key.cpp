/*
 * Offers an unused back press to the topmost active panel, then to the fallback step, and marks it
 * used only if one answers.
 */
#include "engine/ui/back_key.h"

#include "engine/core/input.h"

namespace engine {

void BackKeyHandler::AddPanel(GameObject* panel, std::function<void()> close) {
    panels_.push_back({Ref<GameObject>(panel), std::move(close)});
}

void BackKeyHandler::Update() {
    if (!Input::GetBackKeyDown() || Input::backKeyUsed()) return;
    if (Back()) Input::UseBackKey();
}

bool BackKeyHandler::Back() {
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it) {
        GameObject* p = it->panel.get();
        // Skipped panels stay listed, so one reopened later answers in its old place.
        if (!p || !p->activeInHierarchy()) continue;
        if (it->close)
            it->close();
        else
            p->SetActive(false);
        return true;
    }
    return otherwise && otherwise();
}

}  // namespace engine
