// What only the eye can check, counted in pixels of real drawn frames (the
// binary on the offscreen video driver, the driver's screenshot): the help
// text is drawn inside its screen, buttons have rounded corners and a border,
// and the placement shows its cash and unit icons.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <fstream>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool ok() const { return width > 0; }
    // Screen pixels with the origin at the bottom left, as the UI dump gives them.
    const unsigned char* At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(height - 1 - y, 0, height - 1);
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(At(x, y))) ++n;
        return n;
    }
};

Picture Load(const fs::path& p) {
    Picture pic;
    int channels = 0;
    unsigned char* data = stbi_load(p.string().c_str(), &pic.width, &pic.height, &channels, 4);
    if (!data) return {};
    pic.rgba.assign(data, data + static_cast<size_t>(pic.width) * pic.height * 4);
    stbi_image_free(data);
    return pic;
}

class ScreenLookTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::vector<Json> answers;

    // Runs `script` in a drawn window; false (and the test skips) without GL.
    bool Shoot(const std::string& script, const std::string& size = "1280x720") {
        fs::path file = tmp.path() / "script.txt", out = tmp.path() / "out.txt", err = tmp.path() / "err.txt";
        std::ofstream(file) << script;
        std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + BinaryPath().string() +
                              "' --window " + size + " --data-dir '" + (tmp.path() / "data").string() +
                              "' --script '" + file.string() + "' >'" + out.string() + "' 2>'" +
                              err.string() + "'";
        int status = std::system(command.c_str());
        std::string errText = ReadAll(err);
        if (errText.find("no window") != std::string::npos) return false;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errText;
        for (const std::string& line : Lines(ReadAll(out))) {
            Json j;
            if (engine::ParseJson(line, j)) answers.push_back(j);
        }
        return true;
    }
    fs::path Shot(const std::string& name) const { return tmp.path() / name; }
    // By name, or by path where the name is not unique.
    Json Rect(const std::string& name) const {
        for (const Json& a : answers)
            if (a.value("dump", "") == "ui")
                for (const Json& e : a["elements"])
                    if (e.value("name", "") == name || e.value("path", "") == name) return e["rect"];
        return Json();
    }
};

bool Bright(const unsigned char* p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

TEST_F(ScreenLookTest, TheHelpTextIsDrawnInsideItsScreen) {
    std::string script = "load MainMenu\nstep 2\nclick TongYiBtn\nclick HelpBtn\nstep 2\nscreenshot " +
                         Shot("help.png").string() + "\nstep 2\ndump ui\n";
    if (!Shoot(script)) GTEST_SKIP() << "no software GL here";
    Picture pic = Load(Shot("help.png"));
    ASSERT_TRUE(pic.ok());
    Json r = Rect("Canvas/HelpScreen/Text");
    ASSERT_TRUE(r.is_array());
    int x0 = r[0].get<int>(), y0 = r[1].get<int>();
    int x1 = x0 + r[2].get<int>(), y1 = y0 + r[3].get<int>();
    // Three lines of white glyphs: a good share of the box is lit. With the
    // text pushed off its box there were next to none.
    int lit = pic.Count(x0, y0, x1, y1, Bright);
    EXPECT_GT(lit, (x1 - x0) * (y1 - y0) / 200) << "help text missing from its box";
    // Centred: both halves of the box carry text.
    int mid = (x0 + x1) / 2;
    EXPECT_GT(pic.Count(x0, y0, mid, y1, Bright), lit / 5);
    EXPECT_GT(pic.Count(mid, y0, x1, y1, Bright), lit / 5);
}

TEST_F(ScreenLookTest, ButtonsHaveRoundedCornersAndABorder) {
    std::string script = "load MainMenu\nstep 2\nclick TongYiBtn\nstep 2\nscreenshot " +
                         Shot("menu.png").string() + "\nstep 2\ndump ui\n";
    if (!Shoot(script)) GTEST_SKIP() << "no software GL here";
    Picture pic = Load(Shot("menu.png"));
    ASSERT_TRUE(pic.ok());
    Json r = Rect("ExitBtn");  // a red button on the side, over the field
    ASSERT_TRUE(r.is_array());
    int x = r[0].get<int>(), y = r[1].get<int>(), w = r[2].get<int>(), h = r[3].get<int>();
    auto reddish = [](const unsigned char* p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };
    const unsigned char* centre = pic.At(x + w / 2, y + h / 4);
    ASSERT_TRUE(reddish(centre)) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    // The very corners are cut away: the field shows there, not the button.
    for (auto [cx, cy] :
         {std::pair{x + 1, y + 1}, {x + w - 2, y + 1}, {x + 1, y + h - 2}, {x + w - 2, y + h - 2}})
        EXPECT_FALSE(reddish(pic.At(cx, cy))) << "square corner at " << cx << "," << cy;
    // The border: the edge's middle is lighter than the inside.
    const unsigned char* edge = pic.At(x + w / 2, y);
    EXPECT_GT(edge[1] + edge[2], centre[1] + centre[2] + 20) << "no border";
}

TEST_F(ScreenLookTest, ThePlacementShowsItsCashAndUnitIcons) {
    for (const char* size : {"800x600", "1280x720", "2560x1080"}) {
        answers.clear();
        std::string script =
            "load GamePlay\nstep 2\nscreenshot " + Shot("place.png").string() + "\nstep 2\ndump ui\n";
        if (!Shoot(script, size)) GTEST_SKIP() << "no software GL here";
        Picture pic = Load(Shot("place.png"));
        ASSERT_TRUE(pic.ok()) << size;
        auto gold = [](const unsigned char* p) { return p[0] > 200 && p[1] > 140 && p[2] < 110; };
        auto steel = [](const unsigned char* p) { return p[0] > 190 && p[1] > 200 && p[2] > 210; };
        for (auto [name, pred] : {std::pair{"CashIcon", +gold}, {"MembersIcon", +steel}}) {
            Json r = Rect(name);
            ASSERT_TRUE(r.is_array()) << name;
            int x = r[0].get<int>(), y = r[1].get<int>(), w = r[2].get<int>(), h = r[3].get<int>();
            EXPECT_GT(pic.Count(x, y, x + w, y + h, pred), w * h / 8) << name << " at " << size;
        }
    }
}

// The terms text is broken into lines once, by the game: the font library
// wrapping again split lines in two and left blank lines inside a paragraph.
TEST_F(ScreenLookTest, AWrappedTextKeepsItsOwnLineBreaks) {
    std::string script =
        "load MainMenu\nstep 2\nscreenshot " + Shot("terms.png").string() + "\nstep 2\ndump ui\n";
    if (!Shoot(script)) GTEST_SKIP() << "no software GL here";
    Picture pic = Load(Shot("terms.png"));
    ASSERT_TRUE(pic.ok());
    Json r = Rect("Content");
    ASSERT_TRUE(r.is_array());
    int x0 = r[0].get<int>(), y0 = r[1].get<int>();
    int x1 = x0 + r[2].get<int>(), y1 = y0 + r[3].get<int>();
    auto ink = [](const unsigned char* p) { return p[0] < 110 && p[1] < 110 && p[2] < 110; };
    // Bands of rows with dark glyphs, from the top down.
    struct Band {
        int top, bottom;
    };
    std::vector<Band> bands;
    for (int y = y1 - 1; y >= y0; --y) {
        bool inked = pic.Count(x0, y, x1, y + 1, ink) >= 3;
        if (inked && (bands.empty() || bands.back().bottom != y + 1))
            bands.push_back({y, y});
        else if (inked)
            bands.back().bottom = y;
    }
    ASSERT_GE(bands.size(), 4u) << "no text lines found";
    // The first paragraph's lines follow each other without a blank line.
    for (size_t i = 0; i + 1 < 3; ++i) {
        int height = bands[i].top - bands[i].bottom + 1;
        int gap = bands[i].bottom - bands[i + 1].top - 1;
        EXPECT_LT(gap, height * 0.6) << "blank line after line " << i;
    }
    // No line is a lone word pushed down by a second wrap: every line of
    // the first paragraph but its last spans most of the box.
    for (size_t i = 0; i < 2; ++i) {
        int left = x1, right = x0;
        for (int y = bands[i].bottom; y <= bands[i].top; ++y)
            for (int x = x0; x < x1; ++x)
                if (ink(pic.At(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(right - left, (x1 - x0) * 3 / 4) << "short line " << i;
    }
}

// The picker's stats strip shows once it has numbers: before the first pick
// an empty strip of captions read as broken.
TEST_F(ScreenLookTest, TheStatsStripIsDrawnOnlyWithNumbers) {
    std::string script = "load GamePlay\nwait 2\nscreenshot " + Shot("before.png").string() +
                         "\nstep 1\nclick Ranged\nclick Unit2\nstep 2\nscreenshot " +
                         Shot("after.png").string() + "\nstep 1\ndump ui\n";
    if (!Shoot(script)) GTEST_SKIP() << "no software GL here";
    Picture before = Load(Shot("before.png")), after = Load(Shot("after.png"));
    ASSERT_TRUE(before.ok() && after.ok());
    Json r = Rect("StatsPanel");
    ASSERT_TRUE(r.is_array());
    int x0 = r[0].get<int>() + 4, y0 = r[1].get<int>() + 4;
    int x1 = r[0].get<int>() + r[2].get<int>() - 4, y1 = r[1].get<int>() + r[3].get<int>() - 4;
    // The strip's backdrop is near black; the field behind it is green.
    auto dark = [](const unsigned char* p) { return p[0] < 50 && p[1] < 50 && p[2] < 60; };
    const int area = (x1 - x0) * (y1 - y0);
    ASSERT_GT(area, 0);
    EXPECT_GT(after.Count(x0, y0, x1, y1, dark), area / 2) << "the strip is missing after a pick";
    // Before the pick the same place shows the field (the strip sat first
    // under the first button, so compare there: the panel moved since).
    Json first = Rect("Canvas/PlacementPanel/Army/Panels/Ranged/Unit0");
    ASSERT_TRUE(first.is_array());
    int fx0 = first[0].get<int>(), fy1 = first[1].get<int>() - 8;
    EXPECT_LT(before.Count(fx0, fy1 - (y1 - y0), fx0 + (x1 - x0), fy1, dark), area / 10)
        << "an empty stats strip is drawn before any pick";
}

}  // namespace
