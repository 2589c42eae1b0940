/*
 * Runs one frame in fixed order, starting a queued replay only after the step and draw return.
 */
#include "app/frame_loop.h"

#include "app/history_replay.h"
#include "engine/core/engine.h"

namespace armybattle {

bool RunFrame(engine::Frontend& frontend) {
    if (!frontend.PumpEvents()) return false;
    engine::Engine::Get().Step(frontend.FrameTime());
    frontend.Render();
    PlayQueuedReplay(frontend);
    return true;
}

}  // namespace armybattle
