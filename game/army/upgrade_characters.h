// The upgrade screen: one row per entry of the save record's regular roster,
// each with an upgrade button bound to the upgrade action.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Button;
class Prefab;
class Text;
}  // namespace engine

namespace game {

class UpgradeInfo;
class UpgradeLogic;

class UpgradeCharacters : public engine::Behaviour {
public:
    // The live screen, or null.
    static UpgradeCharacters* Instance();
    static void SetInstance(UpgradeCharacters* screen);

    std::vector<engine::Ref<engine::Button>> ClassButtons;
    std::vector<engine::Ref<UpgradeInfo>> Info;
    engine::Ref<UpgradeLogic> upgrade;
    engine::Ref<engine::Transform> parent;
    const engine::Prefab* Prefab = nullptr;
    engine::Ref<engine::Text> GemsText;
    // Layout of the rows: each row sits `rowStep` (canvas units) from the one
    // before; after `rowsPerColumn` rows (0: never) a new column starts
    // `columnStep` from the first row of the last one. Zero steps stack the rows.
    engine::Vector3 rowStep;
    engine::Vector3 columnStep;
    int rowsPerColumn = 0;

    void Awake() override;
    void Start() override;
    // Every later showing: the rows show the saved record as it is now (a
    // progress reset or another screen may have changed it meanwhile).
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    void SetListener();
    // Unbinds and rebinds every row from the saved record.
    void Refresh();

private:
    void BuildRows();
    void ClearRows();
    bool built_ = false;
};

}  // namespace game
