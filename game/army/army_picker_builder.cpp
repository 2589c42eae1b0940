/*
 * Builds the whole unit picker in code: a row of class tabs, one panel of unit buttons per class,
 * a stats strip and a notice for locked units. BuildArmyPicker wraps BuildArmyTree in a template
 * and instantiates it; the tree builder walks kClasses and creates a tab and a panel for each
 * entry, then links them through a click listener that runs OnTab. The unit buttons are not made
 * here: each panel receives a template for them. Object names and the order of the first children
 * matter, because SDKManager::UnlockClass finds its way through the tree by them.
 */
#include "game/army/army_picker_builder.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"
#include "game/ads/reward_hooks.h"
#include "game/army/army_selection.h"
#include "game/army/buttons_instantiate_manager.h"
#include "game/army/class_container.h"
#include "game/army/instantiate_buttons.h"
#include "game/army/show_image_on_buttons.h"
#include "game/army/show_specification_of_army_man.h"
#include "game/army/ui_labels.h"

namespace game {

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector2;

// One class: its tab, its panel and the rows it lists.
struct ClassLayout {
    // `tab` and `panel` become object names that other code searches for, so their spelling is
    // part of the contract: UnlockClass looks for the lock under "Cavlary" and the panel under
    // "Cavalary". `label` is the fallback caption and also picks the icon and the caption key.
    const char* tab;
    const char* panel;
    const char* label;
    CharacterTypes type;
};
// The order of entries is the order of the tabs from left to right, and the first entry is the
// class open at the start.
constexpr ClassLayout kClasses[] = {
    {"Ranged", "Ranged", "Ranged", CharacterTypes::Ranged},
    {"Melee", "Melee", "Melee", CharacterTypes::Melee},
    {"Cavlary", "Cavalary", "Cavalry", CharacterTypes::Cavalry},
    {"Tank", "Tanks", "Tanks", CharacterTypes::Heavy},
    {"Special", "Special", "Special", CharacterTypes::Special},
    {"Epic", "Epic", "Epic", CharacterTypes::Epic},
};

// Canvas units, on the 1920 x 1080 reference canvas.
constexpr Vector2 kTabSize{200, 70};
// Ten units more than a tab's width, which leaves the gap between neighbours.
constexpr float kTabStep = 210;
constexpr Vector2 kButtonSize{kUnitButtonSide, kUnitButtonSide};
constexpr float kButtonStep = 150;
constexpr Vector2 kTabsAt{40, -20};      // from the canvas's top left
// The tab strip is 80 high and starts 20 below the top, so it ends at 100; the panels start at 110
// and, being 170 high, end at 280.
constexpr Vector2 kPanelsAt{110, -110};  // likewise
constexpr float kPanelsHeight = 170;

const engine::Color kTabColor{0.18f, 0.22f, 0.30f, 1};
const engine::Color kPanelBack{0.05f, 0.05f, 0.08f, 0.85f};

using engine::widgets::UIObject;

engine::Text* AddText(GameObject* g, const std::string& text, int fontSize, engine::TextAnchor align) {
    auto* t = g->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = engine::widgets::TextSize(fontSize);
    t->alignment = align;
    return t;
}

// Panels that only inform never take a tap from the buttons they cover.
engine::Image* AddBackground(GameObject* g, engine::Color color) {
    auto* img = g->AddComponent<engine::Image>();
    img->color = color;
    img->raycastTarget = false;
    return img;
}

// Builds one unit tile. The icon, the two captions and the frame are handed to ShowImageOnButtons
// through its fields; the captions start empty and the frame hidden, so a fresh tile shows no unit
// data until that component is filled.
GameObject* BuildUnitButton(Transform* parent) {
    GameObject* root = UIObject("UnitButton", parent);
    engine::widgets::Place(root, {0, 0.5f}, {kButtonSize.x * 0.5f, 0}, kButtonSize, {0.5f, 0.5f});
    auto* icon = root->AddComponent<engine::Image>();
    auto* button = root->AddComponent<engine::Button>();
    auto* unit = root->AddComponent<ShowImageOnButtons>();
    unit->img = icon;

    GameObject* price = UIObject("Price", root->transform);
    auto* rt = price->GetComponent<engine::RectTransform>();
    // Anchored to the full bottom edge with a width delta of 0, the price line is as wide as the
    // tile whatever kUnitButtonSide is.
    rt->SetAnchors({0, 0}, {1, 0});
    rt->pivot = {0.5f, 0};
    rt->SetSizeDelta({0, 36});
    rt->SetAnchoredPosition({0, 4});
    unit->PriceTextBox = AddText(price, "", 26, engine::TextAnchor::MiddleCenter);

    // The unit's shown name along the top, on a strip that keeps it readable
    // over the picture.
    GameObject* name = UIObject("Name", root->transform);
    auto* nrt = name->GetComponent<engine::RectTransform>();
    nrt->SetAnchors({0, 1}, {1, 1});
    nrt->pivot = {0.5f, 1};
    nrt->SetSizeDelta({0, 32});
    nrt->SetAnchoredPosition({0, -2});
    AddBackground(name, {0, 0, 0, 0.45f});
    unit->NameTextBox = AddText(UIObject("Text", name->transform), "", 22, engine::TextAnchor::MiddleCenter);
    unit->NameTextBox->GetComponent<engine::RectTransform>()->Stretch();
    // The caption lies over the button's picture and must not take the tap meant for it.
    unit->NameTextBox->raycastTarget = false;
    // Long names (most in English) shrink into the tile rather than break mid-word.
    unit->NameTextBox->bestFit = true;

    // The frame of the picked unit.
    GameObject* picked = UIObject("Picked", root->transform);
    picked->GetComponent<engine::RectTransform>()->Stretch();
    const engine::Color gold{1, 0.82f, 0.2f, 1};
    struct Bar {
        Vector2 anchorMin, anchorMax, size;
    } bars[] = {{{0, 1}, {1, 1}, {0, 6}},
                {{0, 0}, {1, 0}, {0, 6}},
                {{0, 0}, {0, 1}, {6, 0}},
                {{1, 0}, {1, 1}, {6, 0}}};
    // Each bar uses its lower anchor as its pivot, so its 6 units of thickness grow into the tile:
    // the top bar has its pivot at y = 1 and extends downwards, the right one at x = 1 and extends
    // to the left. The zero in each size keeps the bar as long as the edge it is anchored to.
    for (const Bar& b : bars) {
        GameObject* edge = UIObject("Edge", picked->transform);
        auto* ert = edge->GetComponent<engine::RectTransform>();
        ert->SetAnchors(b.anchorMin, b.anchorMax);
        ert->pivot = {b.anchorMin.x, b.anchorMin.y};
        ert->SetSizeDelta(b.size);
        ert->SetAnchoredPosition({0, 0});
        AddBackground(edge, gold);
    }
    picked->SetActive(false);
    unit->PickedMark = picked;

    // The listener holds a Ref and checks it at each tap, so it does nothing once the component is
    // gone.
    Ref<ShowImageOnButtons> ref(unit);
    button->onClick.AddListener([ref] {
        if (ShowImageOnButtons* u = ref.get()) u->Onclick();
    });
    return root;
}

// The static recipe outlives every panel that stores its address in `Prefab`; a local one would
// leave those pointers dangling.
const engine::Prefab* UnitButtonTemplate() {
    static const engine::FunctionPrefab recipe("UnitButton", BuildUnitButton);
    return &recipe;
}

// A tab tap: the class panel (or its unlocking video), the highlight, and the
// stats panel back in view, since a locked epic unit may have hidden it and a
// regular unit's tap never shows it; the locked notice goes.
void OnTab(const Ref<ArmySelection>& selection, const Ref<GameObject>& panel, const Ref<GameObject>& stats,
           const Ref<GameObject>& notice) {
    ArmySelection* s = selection.get();
    GameObject* p = panel.get();
    if (!s || !p) return;
    s->ShowClass(p);
    // ShowClass may leave the panel closed when the class is still locked, so the highlight moves
    // only if the panel is really open. The check has to follow the call.
    if (p->activeSelf()) s->SwitchHighlighted();
    if (GameObject* g = stats.get()) g->SetActive(true);
    if (GameObject* g = notice.get()) g->SetActive(false);
}

// The stats panel stays in place while no unit has been picked (a regular
// unit's tap never shows it), but an empty strip of captions reads as broken:
// it is drawn once it has numbers.
class DrawnOnceFilled : public engine::Behaviour {
public:
    Ref<engine::Text> probe;
    Ref<engine::CanvasGroup> group;
    void LateUpdate() override {
        engine::Text* t = probe.get();
        // Hiding works through alpha and not through SetActive, which OnTab uses on this same
        // object; the two ways of hiding thus stay independent, and this component is not switched
        // off by its own decision. A missing probe counts as empty.
        if (engine::CanvasGroup* g = group.get()) g->alpha = t && !t->text.empty() ? 1.0f : 0.0f;
    }
};

// The stats in one row: a strip that fits between the picker and the grid.
constexpr Vector2 kStatsSize{760, 60};
// 760 / 4 = 190 units for each caption and value pair.
constexpr float kStatCell = kStatsSize.x / 4;

GameObject* BuildStatsPanel(Transform* army) {
    GameObject* stats = UIObject("StatsPanel", army);
    // Where it would hang under the first unit button, until a tap moves it.
    Vector2 firstButton{-960 + kPanelsAt.x + kButtonSize.x * 0.5f, 540 + kPanelsAt.y - kPanelsHeight * 0.5f};
    // The position is measured from the canvas centre, so the top left corner of the 1920 x 1080
    // reference is (-960, 540). The vertical part is 540 - 110 - 85 = 345, the middle of the panel
    // row, to which kPanelUnderButton is then added.
    engine::widgets::Place(stats, {0.5f, 0.5f},
                           {firstButton.x + kPanelUnderButton.x, firstButton.y + kPanelUnderButton.y},
                           kStatsSize, {0, 1});
    engine::widgets::Skin(AddBackground(stats, kPanelBack));
    // Must exist before the table below, which stores the addresses of its text fields so that the
    // loop can fill them in.
    auto* shown = stats->AddComponent<ShowSpecificationOfArmyMan>();
    struct Row {
        const char* label;
        const char* name;
        Ref<engine::Text>* field;
    };
    const Row rows[] = {{"Damage", "damage", &shown->damage},
                        {"Speed", "speed", &shown->speed},
                        {"Health", "health", &shown->health},
                        {"Accuracy", "damageRate", &shown->damageRate}};
    // Cells start at 12, 202, 392 and 582. A caption takes the left 95 units of its cell and the
    // value the next 79, so the last value ends at 582 + 95 + 79 = 756, inside the strip's 760.
    float x = 12;
    for (const Row& r : rows) {
        GameObject* label = UIObject(std::string(r.label) + "Label", stats->transform);
        engine::widgets::Place(label, {0, 0.5f}, {x, 0}, {kStatCell * 0.5f, 44}, {0, 0.5f});
        engine::Text* caption = AddText(label, UiLabel(std::string("Stat.") + r.label, r.label), 22,
                                        engine::TextAnchor::MiddleLeft);
        caption->color = {0.78f, 0.8f, 0.86f, 1};
        caption->bestFit = true;  // "Accuracy" in English
        GameObject* value = UIObject(r.name, stats->transform);
        engine::widgets::Place(value, {0, 0.5f}, {x + kStatCell * 0.5f, 0}, {kStatCell * 0.5f - 16, 44},
                               {0, 0.5f});
        *r.field = AddText(value, "", 26, engine::TextAnchor::MiddleRight);
        x += kStatCell;
    }
    auto* filled = stats->AddComponent<DrawnOnceFilled>();
    // The damage text stands for all four values: once it is non-empty the strip is drawn.
    filled->probe = shown->damage;
    filled->group = stats->AddComponent<engine::CanvasGroup>();
    // Starts invisible, so the empty strip does not show before the first LateUpdate.
    filled->group.get()->alpha = 0;
    return stats;
}

// Built hidden and as high as the stats strip. The caller passes it to ButtonsInstantiateManager
// as `Locked`, and OnTab hides it again at a tab change.
GameObject* BuildLockedNotice(Transform* army) {
    GameObject* notice = UIObject("Locked", army);
    engine::widgets::Place(notice, {0.5f, 0.5f}, {0, 0}, {280, kStatsSize.y}, {0, 1});
    AddBackground(notice, {0.45f, 0.08f, 0.08f, 0.9f});
    GameObject* text = UIObject("Text", notice->transform);
    text->GetComponent<engine::RectTransform>()->Stretch();
    AddText(text, "请先解锁", 28, engine::TextAnchor::MiddleCenter);
    notice->SetActive(false);
    return notice;
}

// `k` is the tab's place in the row: tab 0 starts at 0, tab 3 at 630. The click listener is not
// added here but in BuildArmyTree, where the matching panel is known.
GameObject* BuildTab(const ClassLayout& c, int k, Transform* tabs) {
    GameObject* tab = UIObject(c.tab, tabs);
    engine::widgets::Place(tab, {0, 0.5f}, {kTabStep * static_cast<float>(k), 0}, kTabSize, {0, 0.5f});
    auto* back = tab->AddComponent<engine::Image>();
    back->color = kTabColor;
    engine::widgets::Skin(back, {1, 1, 1, 0.25f}, 12, 2);
    tab->AddComponent<engine::Button>();
    // The class's icon at the left, its name beside it.
    engine::widgets::Icon("Icon", tab->transform, {0, 0.5f}, {30, 0}, 44,
                          engine::widgets::ClassIcon(c.label));
    GameObject* label = UIObject("Label", tab->transform);
    auto* lrt = label->GetComponent<engine::RectTransform>();
    lrt->Stretch();
    // The inset on the left keeps the caption off the icon, so it is centred in the remaining 148
    // units of the tab.
    lrt->SetOffsetMin({52, 0});
    AddText(label, UiLabel(std::string("Tab.") + c.label, c.label), engine::widgets::kBodyText - 4,
            engine::TextAnchor::MiddleCenter);
    // The lookup goes by the panel's name, not the tab's. The child has to be called "lock", since
    // UnlockClass hides it by that name.
    if (FindLockableClass(c.panel)) {
        GameObject* lock = UIObject("lock", tab->transform);
        engine::widgets::Place(lock, {1, 1}, {-4, -4}, {30, 30}, {1, 1});
        AddBackground(lock, {0.95f, 0.75f, 0.1f, 1})->SetSprite(engine::widgets::kIconLock);
    }
    return tab;
}

// Tabs must stay the first child and Panels the second: UnlockClass reaches them by index, so
// anything new belongs after them.
GameObject* BuildArmyTree(Transform* parent) {
    GameObject* army = UIObject("Army", parent);
    army->GetComponent<engine::RectTransform>()->Stretch();
    auto* selection = army->AddComponent<ArmySelection>();
    auto* manager = army->AddComponent<ButtonsInstantiateManager>();

    GameObject* tabs = UIObject("Tabs", army->transform);
    engine::widgets::Place(tabs, {0, 1}, kTabsAt, {kTabStep * 6, kTabSize.y + 10}, {0, 1});
    GameObject* panels = UIObject("Panels", army->transform);
    engine::widgets::Place(panels, {0, 1}, kPanelsAt, {kButtonStep * 7, kPanelsHeight}, {0, 1});
    GameObject* stats = BuildStatsPanel(army->transform);
    GameObject* notice = BuildLockedNotice(army->transform);
    manager->specification = stats->GetComponent<ShowSpecificationOfArmyMan>();
    manager->Locked = notice;

    // The listeners below copy these Refs instead of raw pointers, which lets OnTab test whether
    // each object still exists.
    Ref<ArmySelection> selRef(selection);
    Ref<GameObject> statsRef(stats), noticeRef(notice);
    GameObject* firstTab = nullptr;
    int k = 0;
    for (const ClassLayout& c : kClasses) {
        GameObject* panel = UIObject(c.panel, panels->transform);
        panel->GetComponent<engine::RectTransform>()->Stretch();
        auto* filler = panel->AddComponent<InstantiateButtons>();
        filler->type = c.type;
        // All six panels share one tile template; `type` is what tells them apart.
        filler->Prefab = UnitButtonTemplate();
        filler->spacing = {kButtonStep, 0};
        // The first class is open when the scene starts.
        panel->SetActive(k == 0);
        // Both lists are filled in the same pass, so an index means the same class in armyClass
        // and in AllPanels.
        selection->armyClass.emplace_back(panel);
        manager->AllPanels.emplace_back(filler);

        GameObject* tab = BuildTab(c, k, tabs->transform);
        if (!firstTab) firstTab = tab;
        Ref<GameObject> panelRef(panel);
        // Each listener captures its own panelRef, so a tab opens the panel made in the same round
        // of the loop.
        tab->GetComponent<engine::Button>()->onClick.AddListener(
            [selRef, panelRef, statsRef, noticeRef] { OnTab(selRef, panelRef, statsRef, noticeRef); });
        ++k;
    }

    // Made after the loop because it needs the first tab as its parent, which fits the panel left
    // open at the start. As the tab's last child it lies over the icon and caption, hence the low
    // alpha, and as a background it lets taps through.
    GameObject* highlight = UIObject("Highlight", firstTab->transform);
    auto* hrt = highlight->GetComponent<engine::RectTransform>();
    hrt->SetAnchors({0, 0}, {1, 1});
    hrt->SetOffsetMin({0, 0});
    hrt->SetOffsetMax({0, 0});
    AddBackground(highlight, {1, 0.9f, 0.3f, 0.35f});
    selection->HighlightedImage = highlight;
    return army;
}

}  // namespace

GameObject* BuildArmyPicker(Transform* canvas) {
    if (!canvas) {
        engine::Debug::LogError("BuildArmyPicker: no canvas to build the unit picker on");
        return nullptr;
    }
    // Built as one template so every Awake (the lock check among them) sees the
    // finished tree.
    engine::FunctionPrefab recipe("Army", BuildArmyTree);
    return engine::Instantiate(&recipe, canvas);
}

// Makes the types available to templates under these names, which therefore have to match the ones
// templates use. DrawnOnceFilled is left out: it is local to the builder and added directly in
// code.
void RegisterPicker() {
    namespace CF = engine::ComponentFactory;
    CF::RegisterType<ArmySelection>("ArmySelection");
    CF::RegisterType<ButtonsInstantiateManager>("ButtonsInstantiateManager");
    CF::RegisterType<InstantiateButtons>("InstantiateButtons");
    CF::RegisterType<ShowImageOnButtons>("ShowImageOnButtons");
    CF::RegisterType<ShowSpecificationOfArmyMan>("ShowSpecificationOfArmyMan");
    CF::RegisterType<ClassContainer>("ClassContainer");
}

}  // namespace game
