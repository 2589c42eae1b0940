#include "game/session/hide_text.h"

namespace game {

void HideText::OnEnable() {
    // Re-enabling restarts the second: the notice always stays up for one.
    CancelInvoke("Hide");
    Invoke(
        "Hide", [this] { gameObject->SetActive(false); }, 1.0f);
}

}  // namespace game
