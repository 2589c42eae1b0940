/*
 * Translates Chinese text into English as it is drawn. Tr returns a remembered result or calls
 * Compose, which tries the whole text in the table and then splits it into plain stretches and
 * runs of Chinese characters and marks, handing each run to TranslateRun. The language, the table
 * and the remembered results share one LangState per Context. Changing the language or the table
 * empties the remembered results, because they were built from the old table.
 */
#include "engine/ui/lang.h"

#include <cctype>
#include <unordered_map>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine::Lang {

namespace {

struct LangState {
    Language language = Language::Chinese;
    std::unordered_map<std::string, std::string> table;
    // Texts are drawn every frame; the composed ones are worked out once.
    std::unordered_map<std::string, std::string> drawn;
};

LangState& S() {
    return Context::Current().Part<LangState>();
}

// A bound on remembered texts: counters and timers make new ones every frame.
constexpr size_t kMaxRemembered = 4096;

// Decides how a text is split: Han characters are looked up in the table, Mark is Chinese or
// full-width punctuation, and Other ends a run.
enum class Kind { Other, Han, Mark };

// The defaults describe one Other byte, which is what Decode returns for ASCII and for broken
// input; code stays 0 in those cases.
struct Glyph {
    size_t bytes = 1;
    Kind kind = Kind::Other;
    char32_t code = 0;
};

// One UTF-8 sequence; a broken one counts as a single other byte.
Glyph Decode(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    Glyph g;
    // The top bits of the first byte give the length: 110 means 2 bytes, 1110 means 3, 11110 means
    // 4. 0 stands for a byte that cannot start a sequence.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n <= 1 || i + n > s.size()) return g;
    // Drops the length bits. For "资" (E8 B5 84) n is 3, the mask is 0x0F and leaves 8; the two
    // following bytes add six bits each, giving 0x8D44, a Han character.
    char32_t code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return g;
        code = (code << 6) | (d & 0x3F);
    }
    g.bytes = n;
    g.code = code;
    if ((code >= 0x4E00 && code <= 0x9FFF) || (code >= 0x3400 && code <= 0x4DBF))
        g.kind = Kind::Han;
    else if ((code >= 0x3000 && code <= 0x303F) || (code >= 0xFF00 && code <= 0xFFEF))
        g.kind = Kind::Mark;
    return g;
}

// Chinese punctuation as English sets it.
std::string PlainMark(char32_t code, const std::string& raw) {
    switch (code) {
        case U'：':
            return ": ";
        case U'，':
            return ", ";
        case U'、':
            return ", ";
        case U'。':
            return ". ";
        case U'！':
            return "! ";
        case U'？':
            return "? ";
        case U'；':
            return "; ";
        case U'（':
            return " (";
        case U'）':
            return ") ";
        case U'《':
        case U'》':
            return "\"";
        case U'　':
            return " ";
        default:
            return raw;
    }
}

bool Word(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Appends `piece`, keeping one space between words and none doubled.
void Join(std::string& out, const std::string& piece) {
    if (piece.empty()) return;
    // Two words that would touch get a space, as English needs one where Chinese has none. The
    // next line does the reverse: ", " followed by " x" keeps a single space.
    if (!out.empty() && Word(out.back()) && Word(piece.front())) out += ' ';
    if (!out.empty() && out.back() == ' ' && piece.front() == ' ') out.pop_back();
    out += piece;
}

const std::string* Find(const std::string& text) {
    const auto& table = S().table;
    auto it = table.find(text);
    return it == table.end() ? nullptr : &it->second;
}

// A run of Chinese characters and marks: the whole run if the table has it,
// else each stretch of characters between the marks. A run with nothing known
// stays as written.
std::string TranslateRun(const std::string& run) {
    if (const std::string* whole = Find(run)) return *whole;
    std::string out, han;
    bool any = false;
    // Looks up the characters gathered since the last mark. An unknown stretch is added as
    // written, and `any` records whether at least one was found.
    auto flush = [&] {
        if (han.empty()) return;
        const std::string* e = Find(han);
        any = any || e;
        Join(out, e ? *e : han);
        han.clear();
    };
    for (size_t i = 0; i < run.size();) {
        Glyph g = Decode(run, i);
        std::string raw = run.substr(i, g.bytes);
        if (g.kind == Kind::Han) {
            han += raw;
        } else {
            flush();
            Join(out, PlainMark(g.code, raw));
        }
        i += g.bytes;
    }
    flush();
    // With no entry found, the original run goes back, so its Chinese marks are not swapped for
    // English ones around Chinese text.
    return any ? out : run;
}

std::string Compose(const std::string& text) {
    if (const std::string* whole = Find(text)) return *whole;
    std::string out;
    size_t i = 0;
    bool changed = false;
    while (i < text.size()) {
        size_t start = i;
        Glyph g = Decode(text, i);
        if (g.kind == Kind::Other) {
            // Plain text between runs is kept; a line is looked up whole first.
            if (text[i] == '\n') {
                out += '\n';
                ++i;
                continue;
            }
            while (i < text.size() && text[i] != '\n' && Decode(text, i).kind == Kind::Other)
                i += Decode(text, i).bytes;
            std::string plain = text.substr(start, i - start);
            // A mark such as "：" has already become ": ", so a space that opens the plain text
            // would double it.
            if (!out.empty() && out.back() == ' ' && plain.front() == ' ') plain.erase(0, 1);
            // Separates a translated word from what follows: "资金1200" gives "Cash", then "1200",
            // and becomes "Cash 1200". The `changed` test leaves the spacing alone until something
            // has been translated.
            if (!out.empty() && Word(out.back()) && !plain.empty() && Word(plain.front()) && changed)
                out += ' ';
            out += plain;
            continue;
        }
        while (i < text.size() && Decode(text, i).kind != Kind::Other) i += Decode(text, i).bytes;
        std::string run = text.substr(start, i - start);
        std::string english = TranslateRun(run);
        // A run that comes back identical does not count, so a text with no known part is returned
        // exactly as it came in, without the spacing edits made in `out`.
        changed = changed || english != run;
        Join(out, english);
    }
    if (!changed) return text;
    // Marks turned into ", " or ": " leave a space at a line's end.
    std::string tidy;
    for (size_t k = 0; k < out.size(); ++k) {
        // Drops only the space directly before a newline or the end of the text.
        if (out[k] == ' ' && (k + 1 == out.size() || out[k + 1] == '\n')) continue;
        tidy += out[k];
    }
    return tidy;
}

}  // namespace

// `out` is left untouched when the code is unknown, so a caller can keep its earlier value.
bool ParseLanguage(const std::string& code, Language& out) {
    if (code == "zh")
        out = Language::Chinese;
    else if (code == "en")
        out = Language::English;
    else
        return false;
    return true;
}

const char* LanguageCode(Language language) {
    return language == Language::English ? "en" : "zh";
}

void SetLanguage(Language language) {
    S().language = language;
    S().drawn.clear();
}

Language Current() {
    return S().language;
}

void SetTable(const Json& table) {
    LangState& s = S();
    s.table.clear();
    s.drawn.clear();
    if (!table.is_object()) {
        Debug::LogWarning("language table: not an object, texts stay Chinese");
        return;
    }
    for (auto& [key, value] : table.items()) {
        // An empty translation is skipped as well; otherwise the text would vanish from the screen
        // instead of staying Chinese.
        if (key.empty() || !value.is_string() || value.get<std::string>().empty()) {
            Debug::LogWarning("language table: entry \"" + key + "\" is not a text, skipped");
            continue;
        }
        s.table[key] = value.get<std::string>();
    }
}

void LoadTable() {
    const Json* table = Resources::LoadJson("Lang/en");
    // A null result is passed as an empty object, so SetTable clears the old table without adding
    // its own warning.
    SetTable(table ? *table : Json::object());
}

std::string Tr(const std::string& text) {
    LangState& s = S();
    if (s.language == Language::Chinese || s.table.empty() || text.empty()) return text;
    auto it = s.drawn.find(text);
    if (it != s.drawn.end()) return it->second;
    // At the limit the whole memo is dropped instead of single entries; texts still on screen are
    // composed again the next time they are drawn.
    if (s.drawn.size() >= kMaxRemembered) s.drawn.clear();
    return s.drawn[text] = Compose(text);
}

}  // namespace engine::Lang
