// The epic store's show pieces: the look of a unit template (its objects and
// drawn parts, none of its battle components), scaled to stand on the
// pedestal and turning slowly there.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/renderer.h"

namespace game {

// Turns its object about the vertical axis in real time, so the store turns
// on while a paused game (time scale 0) would hold everything else.
class TurnTable : public engine::Behaviour {
public:
    float degreesPerSecond = 20.0f;
    void Update() override;
};

// Builds the drawn parts of template `doc` under `parent`: renderers and the
// animator (for idle breathing) only; the first upgrade level's look. The
// parts wear `look`. Returns the root; null for a document with nothing to draw.
engine::GameObject* BuildTemplateLook(const engine::Json& doc, engine::Transform* parent,
                                      const engine::Material& look);

// The show piece of unit `id` on a pedestal, fitted to a ~2.6 high stand.
// Without its template a plain stand-in body is shown and the log says why.
engine::GameObject* BuildShowroomModel(engine::Transform* room, int id, const engine::Material& fallback);

}  // namespace game
