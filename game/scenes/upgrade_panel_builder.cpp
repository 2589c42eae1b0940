/*
 * Builds the unit upgrade screen, the prefab for its rows, and a notice that reports spent gems.
 * BuildUpgradePanel lays out a hidden panel, adds the logic and screen components, and gives the
 * screen its row prefab and the grid steps to place copies with. The notice is independent of the
 * purchase code: it compares the saved gem balance from one update to the next, so it can be
 * attached to other screens through AddSpendNotice.
 */
#include "game/scenes/upgrade_panel_builder.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/prefab.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/army/upgrade_characters.h"
#include "game/army/upgrade_info.h"
#include "game/army/upgrade_logic.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/save_data.h"

namespace game {

namespace {

// Shows a banner for 1.6 seconds when the gem balance falls. Going from 500 to 450 shows the text
// followed by "-50". Another purchase while the banner is up replaces the amount and restarts the
// time.
class SpendNotice : public engine::Behaviour {
public:
    // Kept apart from the label, which is rewritten from it at each purchase; otherwise the
    // amounts would pile up in the label.
    std::string text;
    engine::Ref<engine::GameObject> banner;
    engine::Ref<engine::Text> label;

    // Takes the current balance as the starting point, so gems spent while this component was
    // disabled are not announced when it comes back.
    void OnEnable() override { lastGems_ = SaveData::Current().Gems; }
    void Update() override {
        int gems = SaveData::Current().Gems;
        if (gems < lastGems_) {
            if (auto* t = label.get()) t->text = text + "  -" + std::to_string(lastGems_ - gems);
            if (auto* b = banner.get()) b->SetActive(true);
            left_ = 1.6f;
        }
        // Stored whether the balance rose or fell: a drop is announced once, and a gain just moves
        // the base for the next comparison.
        lastGems_ = gems;
        // The first test stops the countdown once it has run out, so the banner is hidden one time
        // and not on each frame. Unscaled time keeps it running when the game's time scale is 0.
        if (left_ > 0 && (left_ -= engine::Time::unscaledDeltaTime()) <= 0)
            if (auto* b = banner.get()) b->SetActive(false);
    }

private:
    int lastGems_ = 0;
    float left_ = 0;
};

// Used for the row itself and for the grid steps in BuildUpgradePanel, so changing it moves both.
// Six widths of 290 and five gaps of 12 make 1800, the width of the "Rows" box.
constexpr engine::Vector2 kRowSize{290, 150};

engine::GameObject* BuildUpgradeRow(engine::Transform* parent) {
    using namespace widgets;
    engine::GameObject* row = Box("UpgradeRow", parent, {-755, 300}, kRowSize);
    auto* back = row->AddComponent<engine::Image>();
    back->color = {0.12f, 0.16f, 0.24f, 0.92f};
    widgets::Skin(back, {1, 1, 1, 0.18f}, 10, 2);
    auto* info = row->AddComponent<UpgradeInfo>();
    info->Icon = Picture("Icon", row->transform, {-100, 30}, {72, 72}, engine::Color::white());
    info->TroopName = Label("TroopName", row->transform, {40, 50}, {200, 36}, "", 24);
    info->LevelCount = Label("LevelCount", row->transform, {-100, -30}, {80, 32}, "", 22);
    const char* captions[] = {"生命", "伤害", "速度"};
    // Wide enough for the English captions too ("Damage"), up to the icon.
    for (int i = 0; i < 3; ++i)
        Label(std::string("Caption") + std::to_string(i), row->transform, {-15, 24.0f - 21.0f * i}, {100, 22},
              captions[i], 18);
    // The three values share the captions' lines: 24 - 21 * i gives 24, 3 and -18. Change both
    // together.
    info->Health = Label("Health", row->transform, {85, 24}, {100, 22}, "", 18);
    info->Damage = Label("Damage", row->transform, {85, 3}, {100, 22}, "", 18);
    info->Speed = Label("Speed", row->transform, {85, -18}, {100, 22}, "", 18);
    engine::Button* buy =
        TextButton("UpgradeBtn", row->transform, {40, -54}, {180, 36}, "", {0.85f, 0.6f, 0.15f, 1});
    Icon("GemIcon", buy->transform(), {0, 0.5f}, {18, 0}, 28, widgets::kIconGems);
    return row;
}

}  // namespace

engine::GameObject* AddSpendNotice(engine::Transform* parent, const std::string& text, engine::Vector2 pos) {
    engine::GameObject* banner =
        widgets::Frame("SpendNotice", parent, {0.5f, 0.5f}, pos, {520, 70}, {0.12f, 0.42f, 0.2f, 0.95f});
    engine::Text* label =
        widgets::Label("Text", banner->transform, {0, 0}, {500, 64}, text, widgets::kBodyText);
    label->color = widgets::kGoldText;
    banner->SetActive(false);
    // The watcher sits on the parent, so it runs while the banner is hidden.
    auto* watch = parent->gameObject->AddComponent<SpendNotice>();
    // These are set after AddComponent, which may already have run OnEnable; that works because
    // OnEnable reads the save and none of these fields.
    watch->text = text;
    watch->banner = banner;
    watch->label = label;
    return banner;
}

const engine::Prefab* UpgradeRowPrefab() {
    // Created on the first call and kept until the program ends, so the raw pointer handed out
    // stays valid for the screens that store it.
    static const auto prefab = std::make_shared<engine::FunctionPrefab>("UI/UpgradeRow", BuildUpgradeRow);
    return prefab.get();
}

engine::GameObject* BuildUpgradePanel(engine::Transform* canvas, engine::GameObject* backPanel) {
    using namespace widgets;
    engine::GameObject* panel = Panel("Upgrade", canvas, {0.05f, 0.07f, 0.12f, 0.96f});
    // Inactive from the start: the rows are built when the menu first shows it.
    panel->SetActive(false);
    engine::Transform* root = panel->transform;

    Label("Title", root, {0, 470}, {700, 80}, "兵种升级", 52);
    Icon("GemsIcon", root, {0.5f, 0.5f}, {530, 470}, 44, widgets::kIconGems);
    Label("GemsCaption", root, {620, 470}, {160, 60}, "宝石", 28);
    engine::Text* gems = Label("Gems", root, {780, 470}, {160, 60}, "0", 34);

    // Clear of the banner along the bottom edge.
    engine::GameObject* rows = Box("Rows", root, {0, -10}, {1800, 860});
    // Both components go onto the panel while it is inactive, so their fields are bound before the
    // panel is first shown.
    auto* logic = panel->AddComponent<UpgradeLogic>();
    auto* screen = panel->AddComponent<UpgradeCharacters>();
    screen->parent = rows->transform;
    screen->Prefab = UpgradeRowPrefab();
    screen->GemsText = gems;
    screen->upgrade = logic;
    // One step is a row's size plus a gap of 12: 302 sideways and 162 down.
    screen->rowStep = {kRowSize.x + 12, 0, 0};
    screen->columnStep = {0, -(kRowSize.y + 12), 0};
    screen->rowsPerColumn = 6;

    AddSpendNotice(root, "升级成功", {0, 410});
    engine::GameObject* notEnough = Panel("notEnough", root, {0, 0, 0, 0.7f});
    Label("Message", notEnough->transform, {0, 60}, {800, 80}, "宝石不足", 40);
    engine::Button* ok =
        TextButton("OkBtn", notEnough->transform, {0, -60}, {240, 80}, "好", {0.2f, 0.45f, 0.85f, 1});
    engine::Ref<engine::GameObject> notEnoughRef(notEnough);
    ok->onClick.AddListener([notEnoughRef] {
        if (auto* g = notEnoughRef.get()) g->SetActive(false);
    });
    notEnough->SetActive(false);
    logic->notEnough = notEnough;

    engine::Button* back =
        TextButton("UpgradeBackBtn", root, {-780, 470}, {220, 70}, "返回", {0.35f, 0.35f, 0.4f, 1});
    engine::Ref<engine::GameObject> panelRef(panel);
    engine::Ref<engine::GameObject> backRef(backPanel);
    // Prefers the menu's own switcher, so that the menu takes part in closing the panel. Without a
    // back panel, or when it is destroyed or has no switcher, the upgrade panel is simply hidden.
    back->onClick.AddListener([panelRef, backRef] {
        engine::GameObject* upgradePanel = panelRef.get();
        engine::GameObject* menu = backRef.get();
        if (auto* switcher = menu ? menu->GetComponent<ActiveDeactiveObjects>() : nullptr)
            switcher->HidePanel(upgradePanel);
        else if (upgradePanel)
            upgradePanel->SetActive(false);
    });
    return panel;
}

}  // namespace game
