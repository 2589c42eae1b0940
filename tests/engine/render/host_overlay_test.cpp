// The desktop host's stand-ins are drawn over the game: the banner strip, the
// interstitial card with its close button, toasts and the quit question, and
// clicks on them answer the host, not the game.
#include "engine/render/host_overlay.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/host/application.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"
#include "engine/render/window_frontend.h"
#include "engine/view/camera.h"
#include "tests/engine/render/shared_window.h"

namespace engine {
namespace {

struct Pixel {
    int r, g, b;
};

class HostOverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallHost(); }
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        std::string error;
        window = SharedWindow(&error);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
        host = std::make_shared<SimulatedAdHost>();
        HostBridge::SetHost(host);
        // No camera: the frame is cleared dark (a camera would draw the sky,
        // whose light horizon looks like a card to these pixel tests).
    }
    void TearDown() override { Engine::Get().Reset(); }
    void Draw() {
        pixels = window->DrawAndRead(&width, &height);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
        layout = LayoutHostOverlay(width, height);
    }
    Pixel At(int x, int yUp) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(height - 1 - yUp) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    template <class Pred>
    int Count(Rect r, Pred pred) const {
        int n = 0;
        for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.y + r.height) - 1; ++y)
            for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.x + r.width) - 1; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && pred(At(x, y))) ++n;
        return n;
    }
    static int Area(Rect r) { return static_cast<int>(r.width * r.height); }
    static bool Light(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 190; }
    static bool Banner(Pixel p) { return p.r > 200 && p.g > 170 && p.b < 130; }
    static bool Dark(Pixel p) { return p.r < 60 && p.g < 60 && p.b < 60; }
    static bool Grey(Pixel p) { return p.r < 110 && p.g < 110 && p.b < 120; }

    WindowFrontend* window = nullptr;
    std::shared_ptr<SimulatedAdHost> host;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    HostOverlayLayout layout;
};

TEST_F(HostOverlayTest, NothingIsDrawnWhileTheHostShowsNothing) {
    Draw();
    EXPECT_EQ(Count(layout.banner, Banner), 0);
    EXPECT_EQ(Count(layout.card, Light), 0);
}

TEST_F(HostOverlayTest, BannerStripToastAndInterstitialCardAreDrawn) {
    HostBridge::Call("showWaterFallBannerAd", {3});
    HostBridge::Call("showToast", {std::string("广告加载失败")});
    Draw();
    EXPECT_GT(Count(layout.banner, Banner), Area(layout.banner) / 2) << "banner strip";
    // The toast: a dark box with light glyphs in it.
    EXPECT_GT(Count(layout.toast, Dark), Area(layout.toast) / 3);
    EXPECT_GT(Count(layout.toast, Light), 20) << "toast text";

    host->ShowAd("原生插屏 4", StandInAd::Interstitial);
    Draw();
    EXPECT_GT(Count(layout.card, Light), Area(layout.card) / 2) << "interstitial card";
    // Its close button is a dark square on the light card.
    EXPECT_GT(Count(layout.close, Grey), Area(layout.close) / 3);
    HostBridge::Call("closeWaterFallBannerAd", {3});
    Draw();
    EXPECT_EQ(Count(layout.banner, Banner), 0);
}

TEST_F(HostOverlayTest, ClicksAnswerTheOverlayAndNotTheGame) {
    auto centre = [](Rect r) { return Vector2{r.x + r.width / 2, r.y + r.height / 2}; };
    HostOverlayLayout l = LayoutHostOverlay(Screen::width(), Screen::height());
    // No overlay: the click is the game's.
    EXPECT_FALSE(HostOverlayClick(*host, centre(l.close), Screen::width(), Screen::height()));

    host->ShowAd("激励视频 1", StandInAd::Rewarded);
    EXPECT_TRUE(HostOverlayClick(*host, centre(l.close), Screen::width(), Screen::height()));
    EXPECT_TRUE(host->overlay().showingAd) << "a rewarded video cannot be closed early";
    host->ShowAd("原生插屏 4", StandInAd::Interstitial);
    EXPECT_TRUE(HostOverlayClick(*host, centre(l.card), Screen::width(), Screen::height()));
    EXPECT_TRUE(host->overlay().showingAd) << "only the close button closes it";
    EXPECT_TRUE(HostOverlayClick(*host, centre(l.close), Screen::width(), Screen::height()));
    EXPECT_FALSE(host->overlay().showingAd);

    // The quit question: cancel keeps the game, confirm quits.
    HostBridge::Call("onQuitGame", {});
    Engine::Get().Step(1.0f / 60.0f);  // decided at the end of the frame
    ASSERT_TRUE(host->overlay().quitQuestion);
    Draw();
    EXPECT_GT(Count(layout.question, Light), Area(layout.question) / 3);
    EXPECT_TRUE(HostOverlayClick(*host, centre(l.cancel), Screen::width(), Screen::height()));
    EXPECT_FALSE(host->overlay().quitQuestion);
    EXPECT_FALSE(Application::quitRequested());
    HostBridge::Call("onQuitGame", {});
    Engine::Get().Step(1.0f / 60.0f);
    EXPECT_TRUE(HostOverlayClick(*host, centre(l.confirm), Screen::width(), Screen::height()));
    EXPECT_TRUE(Application::quitRequested());
}

}  // namespace
}  // namespace engine
