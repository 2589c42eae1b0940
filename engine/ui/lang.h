// The screen language. The game's texts are written in Chinese and stay so in
// every object, dump, log and stored key; English is applied only where a
// text is drawn, from a table that maps the Chinese text to its English. A
// text the table does not know is drawn as written.
#pragma once

#include <string>

#include "engine/core/json.h"

namespace engine::Lang {

enum class Language { Chinese, English };

// "zh" or "en"; false for anything else.
bool ParseLanguage(const std::string& code, Language& out);
const char* LanguageCode(Language language);

void SetLanguage(Language language);
Language Current();

// Replaces the English table. Entries that are not text are skipped with a log
// line; a table that is not an object leaves none (Chinese is then drawn).
void SetTable(const Json& table);
// The table from the content asset "Lang/en" (a mod may replace it); a missing
// or broken asset is one log line and an empty table.
void LoadTable();

// The text as it is drawn in the current language. Chinese: unchanged.
// English: the whole text if the table has it, else each run of Chinese
// characters replaced by its entry (numbers and names around them kept), so
// composed texts such as "资金 1200" read "Cash 1200".
std::string Tr(const std::string& text);

}  // namespace engine::Lang
