// Chinese line breaking: where lines may end, with every character one unit
// wide so the cases read at a glance.
#include "engine/ui/line_break.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

float CodePoints(const std::string& s) {
    float n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
    return out;
}

TEST(LineBreakTest, BreaksTheWayChineseIsSet) {
    struct Case {
        const char* text;
        float width;
        const char* lines;
    } cases[] = {
        // Closing punctuation never starts a line; it takes its character along.
        {"一二三四五，六七", 5, "一二三四|五，六七"},
        {"一二三四。", 4, "一二三|四。"},
        // Opening punctuation never ends a line.
        {"一二三《用户协议》", 4, "一二三|《用户协|议》"},
        // A Latin word stays whole.
        {"请阅读OPPO的隐私政策", 6, "请阅读|OPPO的隐|私政策"},
        // A number stays whole, with its points, commas and percent sign.
        {"版本1.5.2更新", 6, "版本|1.5.2更|新"},
        {"共3,000人", 5, "共|3,000|人"},
        {"达到100%了", 5, "达到|100%了"},
        // A list marker stays with what it numbers.
        {"1. 收集信息", 4, "1. 收|集信息"},
        {"2、使用方式", 3, "2、使|用方式"},
        // Latin text breaks at spaces; the space is dropped at the line's end.
        {"read the terms", 8, "read the|terms"},
        // Newlines are kept; an empty line too.
        {"甲乙\n\n丙", 10, "甲乙||丙"},
        // A piece longer than a line is cut rather than run past the edge.
        {"ABCDEFGHIJ", 4, "ABCD|EFGH|IJ"},
    };
    for (const Case& c : cases) EXPECT_EQ(Join(BreakLines(c.text, c.width, CodePoints)), c.lines) << c.text;
}

TEST(LineBreakTest, EveryLineFitsAndNothingIsLostOnLongMixedText) {
    std::string text;
    const char* parts[] = {"我们重视您的隐私。",
                           "OPPO ",
                           "1. ",
                           "收集信息（设备型号、系统版本）；",
                           "2、",
                           "版本 3.14 ",
                           "《隐私政策》",
                           "100%",
                           "，",
                           "the quick brown fox "};
    for (int i = 0; i < 200; ++i) text += parts[(i * 7) % 10];
    for (float width : {6.0f, 11.0f, 17.0f, 40.0f}) {
        std::vector<std::string> lines = BreakLines(text, width, CodePoints);
        std::string joined, original;
        for (const std::string& l : lines) {
            EXPECT_LE(CodePoints(l), width) << l;
            for (const char* closing : {"，", "。", "；", "）", "》", "、"})
                EXPECT_NE(l.rfind(closing, 0), 0u) << "line starts with closing punctuation: " << l;
            for (char ch : l)
                if (ch != ' ') joined += ch;
        }
        for (char ch : text)
            if (ch != ' ') original += ch;
        EXPECT_EQ(joined, original) << "width " << width;
    }
}

TEST(LineBreakTest, BrokenUtf8AndNoWidthAreSafe) {
    std::string bad = "abc\xff\xfe\xe4\xb8";
    EXPECT_FALSE(BreakLines(bad, 2, CodePoints).empty());
    EXPECT_EQ(BreakLines("一二三", 0, CodePoints), std::vector<std::string>{"一二三"});
    EXPECT_EQ(BreakLines("", 5, CodePoints), std::vector<std::string>{""});
}

// Words of Latin text that fit a line on their own are never cut: every
// line ends at a space, over many word mixes and widths.
TEST(LineBreakTest, AWordThatFitsALineIsNeverCut) {
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 200; ++round) {
        const float width = static_cast<float>(6 + next() % 20);
        std::vector<std::string> words;
        std::string text;
        for (int i = 0; i < 30; ++i) {
            std::string w(1 + next() % static_cast<unsigned>(width), static_cast<char>('a' + next() % 26));
            words.push_back(w);
            text += (i ? " " : "") + w;
        }
        std::vector<std::string> got;
        for (const std::string& line : BreakLines(text, width, CodePoints)) {
            EXPECT_LE(CodePoints(line), width) << line;
            size_t at = 0;
            while (at <= line.size()) {
                size_t sp = line.find(' ', at);
                got.push_back(line.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
                if (sp == std::string::npos) break;
                at = sp + 1;
            }
        }
        EXPECT_EQ(got, words) << "width " << width << ": " << text;
    }
}

// What a fitted text must be able to show on one line without a cut.
TEST(LineBreakTest, TheWidestUnbreakablePiece) {
    struct Case {
        const char* text;
        float widest;
    } cases[] = {
        {"read the terms", 5},  // "terms"
        {"一二三，四", 2},      // "三，"
        {"版本1.5.2更新", 5},   // "1.5.2"
        {"Accuracy", 8},
        {"ab\nlonger", 6},
        {"1. 收集", 4},  // the marker stays with what it numbers: "1. 收"
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WidestUnbreakable(c.text, CodePoints), c.widest) << c.text;
    EXPECT_EQ(WidestUnbreakable("abc", nullptr), 0);
}

}  // namespace
}  // namespace engine
