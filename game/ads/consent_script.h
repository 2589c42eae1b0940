// A start-up dialog that passes straight on: before its first frame it hides
// its dialog and loads the splash scene.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

class ConsentScript : public engine::Behaviour {
public:
    std::string PrivacyPolicyLink;
    std::string TermConditionsLink;
    std::string SplashScreen = "SplashScreen";
    engine::Ref<engine::GameObject> dialog;

    void Start() override;
    void Yes();
    void No();
    // Bound to the dialog's link buttons; they open nothing.
    void openPrivacyPolicy() {}
    void openTermPolicy() {}

private:
    void HideDialogAndGoOn();
};

}  // namespace game
