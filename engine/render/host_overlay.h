// The desktop host's own drawings over the game: the stand-in banner strip,
// the interstitial card with its close button, the rewarded-video card, the
// last toast and the quit question. The layout is a plain function of the
// screen size so drawing and clicks agree, and tests can check it.
#pragma once

#include "engine/core/math.h"
#include "engine/host/simulated_host.h"

namespace engine {

class UiRenderer;

struct HostOverlayLayout {
    Rect banner;      // strip along the bottom
    Rect card;        // full-screen ad card, centred
    Rect close;       // the interstitial's close button, top right of the card
    Rect toast;       // above the banner strip
    Rect question;    // the quit question's box
    Rect confirm;     // its confirm button
    Rect cancel;      // its cancel button
    float scale = 1;  // text scale against a 1280x720 screen
};

HostOverlayLayout LayoutHostOverlay(int width, int height);

// True while the overlay takes every click (a full-screen ad or the question).
bool HostOverlayModal(const HostOverlay& o);

// A click at a screen point (y up) on the overlay; answers the quit question
// or closes the ad card. True when the overlay used the click.
bool HostOverlayClick(SimulatedAdHost& host, Vector2 p, int width, int height);

void DrawHostOverlay(UiRenderer& ui, const HostOverlay& o, int width, int height);

}  // namespace engine
