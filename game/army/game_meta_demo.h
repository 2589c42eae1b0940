// A diagnostic screen: prints the whole unit catalogue into a text element.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace engine {
class Text;
}

namespace game {

class GameMetaDemo : public engine::Behaviour {
public:
    engine::Ref<engine::Text> LogText;

    void Start() override;
    void IsUpgradeAvailable(int CharID);
    void GetSpecificCharacterMeta(int CharID);

    // The catalogue dump in the text element's rich-text colour markup.
    static std::string Dump();
};

}  // namespace game
