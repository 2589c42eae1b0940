/*
 * Fills materials, renderers and lines from template JSON and registers the component types that
 * templates can name.
 */
#include "engine/core/renderer.h"

namespace engine {

Material Material::FromJson(const Json& j) {
    Material m;
    // A plain string is short for a material with that name and the default white colour.
    if (j.is_string()) {
        m.name = j.get<std::string>();
        return m;
    }
    Read(j, "name", m.name);
    Read(j, "color", m.color);
    return m;
}

void Renderer::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "mesh", mesh);
    Read(j, "size", size);
    Read(j, "offset", offset);
    Read(j, "castShadows", castShadows);
    bool e = true;
    if (Read(j, "enabled", e)) SetEnabled(e);
    auto it = j.find("material");
    // Replaces the whole material, so one given without a colour becomes white rather than keeping
    // the old colour.
    if (it != j.end()) material = Material::FromJson(*it);
}

void LineRenderer::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "startWidth", startWidth);
    Read(j, "endWidth", endWidth);
    Read(j, "startColor", startColor);
    Read(j, "endColor", endColor);
    Read(j, "useWorldSpace", useWorldSpace);
    int n = positionCount();
    if (Read(j, "positionCount", n)) SetPositionCount(n);
}

// Must run before a template with these types is built, since ComponentFactory::Create returns
// null for a name it does not know.
void RegisterRendererComponents() {
    ComponentFactory::RegisterType<MeshRenderer>("MeshRenderer");
    ComponentFactory::RegisterType<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    ComponentFactory::RegisterType<LineRenderer>("LineRenderer");
    ComponentFactory::RegisterType<PostProcessVolume>("PostProcessVolume");
}

}  // namespace engine
