// Unit icons: every unit template "Army/<ID>/<ID>" is drawn from its meshes
// into a small texture at start and registered as the sprite
// "Army/<ID>/Icon/<ID>". Templates are read as data, never instantiated, so
// no game component wakes up for an icon.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/renderer.h"
#include "engine/render/mat4.h"

namespace engine {

class SceneRenderer;

struct IconPart {
    std::string mesh;
    Mat4 world;  // in the template's own space
    Material material;
};

// The drawn parts of a template document (children and nested templates
// included, up to a sane depth). A "MaterialTeamA" field anywhere in the
// root's components dresses every part in it, as team A units are.
std::vector<IconPart> CollectIconParts(const Json& templateDoc);

// Draws every unit template found; returns how many icons were registered.
int BuildUnitIcons(SceneRenderer& renderer, int size = 128, int maxId = 64);

}  // namespace engine
