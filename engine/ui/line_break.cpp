/*
 * Splits text into lines using a width function supplied by the caller. Each paragraph is decoded
 * into code points, cut by Pieces into words, spaces and single characters, and merged by Clusters
 * into units that should stay whole; BreakParagraph then fills lines greedily with them.
 * WidestUnbreakable measures the same clusters, so both entry points share one set of break rules.
 * No state is kept between calls.
 */
#include "engine/ui/line_break.h"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

struct CodePoint {
    uint32_t cp = 0;
    std::string bytes;
};

// Decodes leniently: a broken sequence becomes one code point of its byte, so
// nothing is lost and nothing reads past the end.
std::vector<CodePoint> Decode(const std::string& s) {
    std::vector<CodePoint> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short by the end of the string is taken as one byte: a final 0xE4 asks
        // for 3 bytes, but n becomes 1, so the loop below reads nothing more.
        if (i + n > s.size()) n = 1;
        uint32_t cp = n == 1 ? c : (c & (0xff >> (n + 1)));
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Only the first byte is consumed, with its raw value as the code point; decoding resumes
        // at the very next byte, which may start a valid sequence.
        if (!ok) {
            n = 1;
            cp = c;
        }
        out.push_back({cp, s.substr(i, n)});
        i += n;
    }
    return out;
}

bool IsClosing(uint32_t c) {
    static const char32_t kClosing[] = U"，。、；：？！）」』】》〉〕〗〙〛”’…‥·%,.;:!?)]}｝］）％";
    // The array ends with a zero terminator; testing k first keeps code point 0 from matching it.
    // IsOpening does the same.
    for (char32_t k : kClosing)
        if (k && c == static_cast<uint32_t>(k)) return true;
    return false;
}

bool IsOpening(uint32_t c) {
    static const char32_t kOpening[] = U"（「『【《〈〔〖〘〚“‘([{｛［";
    for (char32_t k : kOpening)
        if (k && c == static_cast<uint32_t>(k)) return true;
    return false;
}

bool IsWordChar(uint32_t c) {
    // The last range takes in accented Latin, Greek and Cyrillic letters, so words in those
    // scripts stay whole. Marks such as '-' and '/' join their neighbours: "24/7" is one word.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == '@' || c == '/' || c == '#' || c == '&' || c == '-' || (c >= 0xc0 && c < 0x2000);
}

bool IsDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(uint32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}

// A piece the lines are made of. `glued`: no break between it and the piece
// before it.
struct Piece {
    std::string text;
    bool space = false;
    bool glued = false;
};

std::vector<Piece> Pieces(const std::vector<CodePoint>& cps) {
    std::vector<Piece> out;
    // Set after an opening mark or a list marker, so that the next piece sticks to it.
    bool glueNext = false;
    // True only until the first piece is stored, so a number later in the paragraph is not taken
    // for a list marker.
    bool lineStart = true;
    for (size_t i = 0; i < cps.size();) {
        uint32_t c = cps[i].cp;
        Piece p;
        if (IsWordChar(c)) {
            // A word or a number, with the points and commas inside a number.
            size_t j = i;
            bool digits = true;
            while (j < cps.size()) {
                uint32_t d = cps[j].cp;
                // A point, comma or apostrophe belongs to the word only with word characters on
                // both sides: "3,000" is one piece, while the comma in "3, 4" ends the word.
                bool inside = (d == '.' || d == ',' || d == '\'') && j + 1 < cps.size() &&
                              IsWordChar(cps[j + 1].cp) && j > i && IsWordChar(cps[j - 1].cp);
                if (!IsWordChar(d) && !inside) break;
                if (!IsDigit(d) && d != '.' && d != ',') digits = false;
                p.text += cps[j].bytes;
                ++j;
            }
            i = j;
            // "1." or "2、" opening a line numbers what follows: keep them together.
            if (lineStart && digits && i < cps.size() && (cps[i].cp == '.' || cps[i].cp == 0x3001)) {
                // For "1. Buy" the loop above stops at the point, since a space follows it. The
                // point is added here, the space is stored as a glued piece, and glueNext holds
                // "Buy", so Clusters produces "1. Buy" as one unit.
                p.text += cps[i].bytes;
                ++i;
                p.glued = glueNext;
                out.push_back(p);
                glueNext = true;
                while (i < cps.size() && IsSpace(cps[i].cp)) {
                    out.push_back({cps[i].bytes, false, true});  // a space that does not break
                    ++i;
                }
                lineStart = false;
                continue;
            }
        } else if (IsSpace(c)) {
            p.text = cps[i].bytes;
            p.space = true;
            ++i;
        } else {
            p.text = cps[i].bytes;
            ++i;
        }
        // In "（好）" the opening mark glues "好" to itself and the closing mark glues itself to "好",
        // so all three form one cluster.
        p.glued = glueNext || IsClosing(c);
        glueNext = IsOpening(c);
        lineStart = false;
        out.push_back(p);
    }
    return out;
}

// Pieces joined into clusters that never break inside.
std::vector<Piece> Clusters(const std::vector<Piece>& pieces) {
    std::vector<Piece> out;
    for (const Piece& p : pieces) {
        if (!out.empty() && p.glued) {
            out.back().text += p.text;
            // A space that had a closing mark glued to it is no longer a plain space; still
            // flagged, BreakParagraph would drop it together with the mark.
            out.back().space = false;
            continue;
        }
        out.push_back(p);
    }
    return out;
}

void BreakParagraph(const std::string& para, float width, const MeasureText& measure,
                    std::vector<std::string>& lines) {
    std::vector<Piece> clusters = Clusters(Pieces(Decode(para)));
    std::string line;
    std::string pendingSpace;  // spaces between words, dropped at a line's end
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
        pendingSpace.clear();
    };
    for (const Piece& c : clusters) {
        if (c.space) {
            // Spaces are held back until another cluster follows on the same line. Those met while
            // the line is empty, such as an indent, are dropped.
            if (!line.empty()) pendingSpace += c.text;
            continue;
        }
        std::string candidate = line + pendingSpace + c.text;
        // With 10 units per character and a width of 50, "ab cd ef" first accepts "ab cd" at
        // exactly 50; adding " ef" would make 80, so "ef" starts the next line. An empty line
        // accepts any cluster, and the loop below cuts it if it is too wide.
        if (line.empty() || measure(candidate) <= width) {
            line = line.empty() ? c.text : candidate;
            pendingSpace.clear();
        } else {
            flush();
            line = c.text;
        }
        // One piece wider than a whole line: cut it between characters.
        while (measure(line) > width) {
            std::vector<CodePoint> cps = Decode(line);
            std::string head;
            size_t k = 0;
            for (; k < cps.size(); ++k) {
                // The first character is taken whatever its width, so each cut makes progress even
                // in a box narrower than one character.
                if (!head.empty() && measure(head + cps[k].bytes) > width) break;
                head += cps[k].bytes;
            }
            // Everything fitted into head, as with a single character wider than the line. Nothing
            // is left to cut, and without this exit the loop would not end.
            if (k >= cps.size()) break;
            lines.push_back(head);
            line.clear();
            for (size_t r = k; r < cps.size(); ++r) line += cps[r].bytes;
        }
    }
    // Pushed even when empty, so a blank paragraph still takes up one line.
    lines.push_back(line);
}

}  // namespace

float WidestUnbreakable(const std::string& utf8, const MeasureText& measure) {
    float widest = 0;
    if (!measure) return widest;
    size_t start = 0;
    while (true) {
        size_t nl = utf8.find('\n', start);
        std::string para = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Measures clusters, not words, so a word counts together with the punctuation glued to
        // it.
        for (const Piece& c : Clusters(Pieces(Decode(para))))
            if (!c.space) widest = std::max(widest, measure(c.text));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return widest;
}

std::vector<std::string> BreakLines(const std::string& utf8, float width, const MeasureText& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = utf8.find('\n', start);
        std::string para = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Removes the carriage return of a CRLF line end before anything is measured.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        // Without a positive width or a measuring function, the text is split at newlines only.
        if (width > 0 && measure)
            BreakParagraph(para, width, measure, lines);
        else
            lines.push_back(para);
        // The last paragraph is handled before this exit, so "a\n" gives two lines, "a" and an
        // empty one.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace engine
