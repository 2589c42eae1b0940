// The on-screen line that tells the player their progress or settings are not
// saved: the file is there but cannot be read, another window owns the data
// folder, or a write failed (a full disk) and is being retried.
#pragma once

#include <string>

#include "engine/core/object.h"
#include "engine/storage/paths.h"

namespace game {

class SavingOffNotice : public engine::Behaviour {
public:
    static constexpr const char* kObjectName = "SavingOffNotice";
    // Shown for this long (real seconds), then hidden; it never blocks a tap.
    float secondsLeft = 12;
    void Update() override;
};

// Shows (or extends) the notice for `path`; it survives scene loads.
void ShowSavingOffNotice(const std::string& path, const std::string& reason);
void ShowNotSavedNotice(engine::Storage::NotSavedKind kind, const std::string& path,
                        const std::string& reason);
// Points the storage layer's reports at the notice (idempotent).
void ConnectSavingOffNotice();

}  // namespace game
