/*
 * Turns a channel's JSON asset into the config of a consent panel. Load fetches the document and
 * gives up on a missing or non-object one; FromJson then copies the members one by one onto a
 * default config, so one bad member does not cost the others.
 */
#include "game/ads/qor_panel_config.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace game {

namespace {
// An absent key passes silently, since each member is optional; a log line appears only when the
// key is there but cannot be read as an int.
void ReadInt(const engine::Json& doc, const char* key, int& out, const std::string& assetName) {
    auto it = doc.find(key);
    if (it == doc.end()) return;
    if (!engine::Read(doc, key, out))
        engine::Debug::LogWarning("Consent config '" + assetName + "': \"" + key +
                                  "\" is not a whole number");
}
}  // namespace

QORPanelConfig QORPanelConfig::FromJson(const engine::Json& doc, const std::string& assetName) {
    QORPanelConfig c;
    if (!doc.is_object()) return c;
    if (doc.contains("content") && !engine::Read(doc, "content", c.content))
        engine::Debug::LogWarning("Consent config '" + assetName + "': \"content\" is not a text");
    if (engine::Read(doc, "close", c.closeName)) c.close = engine::Resources::LoadSprite(c.closeName);
    if (engine::Read(doc, "panel", c.panelName)) c.panel = engine::Resources::LoadSprite(c.panelName);
    ReadInt(doc, "top", c.top, assetName);
    ReadInt(doc, "bottom", c.bottom, assetName);
    ReadInt(doc, "right", c.right, assetName);
    ReadInt(doc, "left", c.left, assetName);
    int color = 0;
    ReadInt(doc, "color", color, assetName);
    // The local starts at 0, so a missing colour gives BLACK; 1 gives WHITE, and 2 gives BLACK.
    c.color = color == 1 ? QORWordColor::WHITE : QORWordColor::BLACK;
    return c;
}

std::shared_ptr<QORPanelConfig> QORPanelConfig::Load(const std::string& assetName) {
    const engine::Json* doc = engine::Resources::TryLoadJson(assetName);
    // FromJson would turn a non-object into plain defaults; the check here lets callers tell a bad
    // asset from a sparse one.
    if (!doc || !doc->is_object()) {
        engine::Debug::LogError("Consent config '" + assetName + "' is missing or unreadable");
        return nullptr;
    }
    return std::make_shared<QORPanelConfig>(FromJson(*doc, assetName));
}

std::string ConsentAssetName(const std::string& channelFolder, const std::string& kind) {
    return "Consent/" + channelFolder + "/" + kind;
}

}  // namespace game
