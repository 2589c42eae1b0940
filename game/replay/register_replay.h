#pragma once

namespace game {
// The battle recorder, pending layouts and the layout script commands. The
// screens (history, layout panel, dropped files) are registered by the scenes.
void RegisterReplay();
}  // namespace game
