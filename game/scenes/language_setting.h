// The screen language as a stored setting: "Language" is 1 for English, and
// absent (or 0) for the game's own Chinese. `--lang` picks one for the run and
// stores it, so the next run starts in the same language.
#pragma once

#include "engine/ui/lang.h"

namespace game {

inline constexpr const char* kLanguageKey = "Language";

// Applies --lang (storing it) or else the stored choice; registers the "lang"
// dump. Once per engine context.
void RegisterLanguage();
// Stores and applies a language at once: every screen redraws in it.
void ChooseLanguage(engine::Lang::Language language);

}  // namespace game
