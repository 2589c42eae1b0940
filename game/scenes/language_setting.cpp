#include "game/scenes/language_setting.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/host/launch_options.h"
#include "engine/host/script_hooks.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"

namespace game {

namespace {

using engine::Lang::Language;

void Apply(Language language) {
    engine::Lang::SetLanguage(language);
    // Read when needed, so a Chinese run never touches the table.
    if (language == Language::English) engine::Lang::LoadTable();
}

// The texts on screen as written and as drawn in the current language: "dump
// ui" keeps the written (Chinese) texts in both languages.
engine::Json DumpLanguage() {
    engine::Json texts = engine::Json::array();
    for (const engine::UIElementInfo& e : engine::UI::Dump()) {
        if (e.type != "Text" || !e.active || e.text.empty()) continue;
        texts.push_back({{"path", e.path}, {"text", e.text}, {"shown", engine::Lang::Tr(e.text)}});
    }
    return engine::Json{{"language", engine::Lang::LanguageCode(engine::Lang::Current())},
                        {"stored", engine::PlayerPrefs::GetInt(kLanguageKey, 0)},
                        {"texts", texts}};
}

}  // namespace

void ChooseLanguage(Language language) {
    engine::PlayerPrefs::SetInt(kLanguageKey, language == Language::English ? 1 : 0);
    Apply(language);
}

void RegisterLanguage() {
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    Language language = Language::Chinese;
    if (engine::Lang::ParseLanguage(engine::Launch().lang, language)) {
        ChooseLanguage(language);
    } else {
        // Any other stored number is not a language this game has: Chinese.
        Apply(engine::PlayerPrefs::GetInt(kLanguageKey, 0) == 1 ? Language::English : Language::Chinese);
    }
    engine::ScriptHooks::RegisterDump("lang", DumpLanguage);
}

}  // namespace game
