/*
 * Enabling the object starts a coroutine that waits two seconds and then switches four picture
 * references read from JSON.
 */
#include "game/session/active_objs.h"

namespace game {

namespace {
void Show(const engine::Ref<engine::GameObject>& obj, bool on) {
    // A reference that resolves to nothing is skipped, so one absent picture does not stop the
    // others.
    if (auto* g = obj.get()) g->SetActive(on);
}
}  // namespace

void ActiveObjs::OnEnable() {
    engine::StartCoroutine(this, Swap());
}

engine::Coroutine ActiveObjs::Swap() {
    co_await engine::WaitForSeconds(2.0f);
    Show(Image3, true);
    Show(Image4, true);
    Show(Image2, false);
    Show(Image1, false);
}

void ActiveObjs::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    Image1 = ctx.ResolveMember(j, "Image1");
    Image2 = ctx.ResolveMember(j, "Image2");
    Image3 = ctx.ResolveMember(j, "Image3");
    Image4 = ctx.ResolveMember(j, "Image4");
}

}  // namespace game
