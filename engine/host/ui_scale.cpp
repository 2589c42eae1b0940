/*
 * Clamps the UI scale on writing and on reading, then turns it into the canvas factor: 200 is
 * stored as 150 and applied as 1.5.
 */
#include "engine/host/ui_scale.h"

#include <algorithm>

#include "engine/core/ui_scale.h"
#include "engine/storage/settings.h"

namespace engine::UiScale {

namespace {
constexpr const char* kKey = "UIScale";
}

int Percent() {
    return std::clamp(PlayerPrefs::GetInt(kKey, kDefaultPercent), kMinPercent, kMaxPercent);
}

void SetPercent(int percent) {
    percent = std::clamp(percent, kMinPercent, kMaxPercent);
    // The default is kept as an absent key, which Percent reads back as 100.
    if (percent == kDefaultPercent)
        PlayerPrefs::DeleteKey(kKey);
    else
        PlayerPrefs::SetInt(kKey, percent);
    ApplyStored();
}

void ApplyStored() {
    UiScaleFactor() = static_cast<float>(Percent()) / 100.0f;
}

}  // namespace engine::UiScale
