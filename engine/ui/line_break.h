// Line breaking for mixed Chinese and Latin text, the way Chinese is set: a
// line may end between any two Chinese characters or at a space, but no line
// starts with closing punctuation or ends with opening punctuation, a word of
// Latin letters or a number (1.5, 3,000, 100%) is never split, and a list
// marker ("1.", "2、") stays with the text it numbers. Newlines in the text
// are kept. Independent of any font: the caller measures.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

using MeasureText = std::function<float(const std::string& utf8)>;

// Lines no wider than `width` where the rules allow; a single unbreakable
// piece wider than the line is cut between characters rather than overflow.
std::vector<std::string> BreakLines(const std::string& utf8, float width, const MeasureText& measure);

// The widest piece no line may break inside (a word, a number, a character
// with the punctuation that clings to it): a box narrower than this must cut
// a word. Newlines are breaks.
float WidestUnbreakable(const std::string& utf8, const MeasureText& measure);

}  // namespace engine
