/*
 * Plays a fixed slide show by queuing delayed opacity tweens. Start() walks the table from
 * Schedule() once and hands each fade to the tween engine, so nothing here runs per frame;
 * FromJson() fills the picture list and has to come before Start().
 */
#include "game/session/screenshot_manager.h"

#include <string>

#include "engine/core/log.h"
#include "engine/services/tween.h"
#include "engine/ui/ui.h"

namespace game {

// Picture 0 fades in from 1 to 1.5 seconds and out from 2 to 3; pictures 1 and 2 follow at 4 and
// 7.
const std::vector<ScreenshotManager::Fade>& ScreenshotManager::Schedule() {
    static const std::vector<Fade> fades = {
        {0, 1, 1, 0.5f}, {0, 0, 2, 1}, {1, 1, 4, 0.5f}, {1, 0, 5, 0.5f}, {2, 1, 7, 0.5f}, {2, 0, 8, 0.5f},
    };
    return fades;
}

void ScreenshotManager::Start() {
    if (screenshots.size() < 3)
        engine::Debug::LogError("ScreenshotManager: " + std::to_string(screenshots.size()) +
                                " screenshots set, 3 needed in the inspector !");
    for (const Fade& f : Schedule()) {
        // With too few pictures the show still runs: two pictures get the first four fades and the
        // last two are skipped.
        if (f.picture >= static_cast<int>(screenshots.size())) continue;
        engine::GameObject* pic = screenshots[static_cast<size_t>(f.picture)].get();
        if (!pic) continue;
        // A group fades everything in the picture; a plain image fades itself.
        if (auto* group = pic->GetComponent<engine::CanvasGroup>())
            engine::Tween::Alpha(group, f.to, f.duration).SetDelay(f.start);
        else if (auto* graphic = pic->GetComponent<engine::Graphic>())
            engine::Tween::Alpha(graphic, f.to, f.duration).SetDelay(f.start);
        else
            engine::Debug::LogWarning("ScreenshotManager: " + pic->name + " has nothing to fade");
    }
}

// An absent or non-array "screenshots" leaves the list as it was. Non-string entries are dropped,
// which moves later pictures to a lower index.
void ScreenshotManager::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    if (auto it = j.find("screenshots"); it != j.end() && it->is_array()) {
        screenshots.clear();
        for (auto& p : *it)
            if (p.is_string()) screenshots.emplace_back(ctx.Resolve(p.get<std::string>()));
    }
    if (auto* c = ctx.ResolveMember(j, "Center")) Center = c->transform;
    if (auto* o = ctx.ResolveMember(j, "Out")) Out = o->transform;
}

}  // namespace game
