// Unit icons: every unit template the game's icon source names is drawn from
// its meshes into a small texture at start and registered under the sprite
// name the source gives. Templates are read as data, never instantiated, so
// no game component wakes up for an icon.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/view/mat4.h"

namespace engine {

class SceneRenderer;

struct IconPart {
    std::string mesh;
    Mat4 world;  // in the template's own space
    Material material;
};

// The drawn parts of a template document (children and nested templates
// included, up to a sane depth). A `teamMaterialField` field anywhere in the
// root's components dresses every part in it (the team look).
std::vector<IconPart> CollectIconParts(const Json& templateDoc, const std::string& teamMaterialField);

// Draws every template the registered icon source names, ids below its
// `maxId`; returns how many icons were registered (0 with no source). Each
// registered sprite is also added to `made` when given: its texture belongs to
// the window, so another engine context drawn there can register it too.
int BuildUnitIcons(SceneRenderer& renderer, int size = 128, std::vector<Sprite>* made = nullptr);

// The UI's small flat icons (cash, gems, units, a lock and each picker class),
// drawn from shapes into textures and registered as "UI/Icon/<name>"
// sprites; returns how many were registered (each also added to `made`).
int BuildUiIcons(int size = 64, std::vector<Sprite>* made = nullptr);
// The pixels of one of them (RGBA, top row first), empty for an unknown name.
std::vector<unsigned char> UiIconPixels(const std::string& name, int size);

}  // namespace engine
