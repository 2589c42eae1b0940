// The consent canvas host. For now a stand-in: it takes its name, keeps a
// single copy alive across scenes and answers the two panel messages with a
// log line; the consent panels themselves come later.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

class QORTools : public engine::Behaviour {
public:
    void Awake() override;
    bool OnMessage(const std::string& method, const std::string& arg) override;

    void ShowPrivacyPolicy();
    void ShowAgeAppropriateTips();
};

}  // namespace game
