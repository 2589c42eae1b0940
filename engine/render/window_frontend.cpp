#include "engine/render/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/render_registry.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/host/application.h"
#include "engine/host/key_bindings.h"
#include "engine/host/simulated_host.h"
#include "engine/host/ui_scale.h"
#include "engine/render/host_overlay.h"
#include "engine/render/icons.h"
#include "engine/render/png.h"
#include "engine/render/sdl_input.h"
#include "engine/services/quality.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"

namespace engine {

namespace {

// SDL counts left, middle, right from 1; the input state gets left 0, right 1, middle 2. Other
// buttons give -1 and are ignored.
int ButtonFromSdl(Uint8 b) {
    if (b == SDL_BUTTON_LEFT) return 0;
    if (b == SDL_BUTTON_RIGHT) return 1;
    if (b == SDL_BUTTON_MIDDLE) return 2;
    return -1;
}

bool UiAt(Vector2 p) {
    return UI::RaycastTop(p) != nullptr;
}

}  // namespace

std::unique_ptr<Frontend> CreateWindowFrontend() {
    return std::make_unique<WindowFrontend>();
}

WindowFrontend::~WindowFrontend() {
    Close();
}

bool WindowFrontend::Init(const LaunchOptions& o, std::string* error) {
    WindowFrontendOptions w;
    w.width = o.windowWidth;
    w.height = o.windowHeight;
    // Scripts replay the same frames as a headless run would.
    if (o.hasScript) {
        w.fixedFrameTime = o.FrameTime();
        w.vsync = false;
    }
    if (!Open(w, error)) return false;
#if !defined(__EMSCRIPTEN__)
    // The player cannot drag the window smaller than the screens are laid out for.
    // (A page's canvas follows the page instead, in pixels at its pixel ratio.)
    if (device_.window()) SDL_SetWindowMinimumSize(device_.window(), kMinWindowWidth, kMinWindowHeight);
#endif
    StartGamepads();
    UiScale::ApplyStored();
    return true;
}

bool WindowFrontend::Open(const WindowFrontendOptions& o, std::string* error) {
    Close();
    options_ = o;
    WindowConfig cfg;
    cfg.width = std::clamp(o.width, 64, 8192);
    cfg.height = std::clamp(o.height, 64, 8192);
    cfg.hidden = o.hidden;
    cfg.vsync = o.vsync;
    if (!device_.Open(cfg, error)) return false;
    std::string why;
    if (!scene_.Init(&why) || !ui_.Init(&why)) {
        if (error) *error = why;
        scene_.Shutdown();
        ui_.Shutdown();
        device_.Close();
        return false;
    }
    input_.uiHitTest = &UiAt;
    Resized();
    if (o.audio) {
        auto backend = std::make_unique<SdlAudioBackend>();
        std::string audioWhy;
        if (backend->Open(&audioWhy)) {
            sound_ = backend.get();
            Audio::SetBackend(std::move(backend));
            if (sound_->driver() == "dummy")
                Debug::LogWarning("No sound device; sound goes to the dummy driver");
        } else {
            Debug::LogWarning("No sound: " + audioWhy + "the game runs silent");
        }
    }
    // Icons are drawn at the first frame: the game registers where they come
    // from after the window opens.
    iconsPending_ = o.icons;
    // Quality levels choose resolution and effects; start in the middle.
    lastTicks_ = SDL_GetPerformanceCounter();
    open_ = true;
    Debug::Log("Window " + std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()) + " on " +
               device_.rendererName());
    return true;
}

void WindowFrontend::Close() {
    StopGamepads();
    if (sound_) {
        // The audio module owns the backend; handing it a silent one closes ours.
        Audio::SetBackend(nullptr);
        sound_ = nullptr;
    }
    if (device_.open()) {
        target_.Release();
        scene_.Shutdown();
        ui_.Shutdown();
    }
    device_.Close();
    open_ = false;
}

void WindowFrontend::Resized() {
    int w = 0, h = 0;
    device_.DrawableSize(&w, &h);
    Screen::width() = w;
    Screen::height() = h;
    Screen::fullScreen() = device_.fullscreen();
    input_.SetScreen(w, h);
}

namespace {
// Wheel notches for a pinch as wide as the screen's diagonal (SDL measures
// the change in normalised screen units).
constexpr float kPinchNotchesPerScreen = 12.0f;
}  // namespace

void WindowFrontend::AttachContext() {
    Resized();
    // The icons' textures are the window's: every context drawn here gets the
    // sprites the first one registered (the same ones again in that one).
    const std::vector<Sprite>* lists[] = {&ui_.icons(), &unitIcons_};
    for (const std::vector<Sprite>* list : lists)
        for (const Sprite& s : *list) Resources::RegisterSprite(s.name, s);
}

Vector2 WindowFrontend::MouseToPixels() const {
    // The mouse moves in window units, the screen is in drawable pixels; the
    // two differ on high-density displays (a phone's browser at DPR 3).
    int w = 0, h = 0;
    if (device_.window()) SDL_GetWindowSize(device_.window(), &w, &h);
    if (w <= 0 || h <= 0) return {1.0f, 1.0f};
    return {static_cast<float>(Screen::width()) / static_cast<float>(w),
            static_cast<float>(Screen::height()) / static_cast<float>(h)};
}

bool WindowFrontend::OverlayTakes(const SDL_Event& e) {
    SimulatedAdHost* host = CurrentSimulatedHost();
    if (!host || !HostOverlayModal(host->overlay())) return false;
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
        const Vector2 scale = MouseToPixels();
        Vector2 p{e.button.x * scale.x, Screen::height() - e.button.y * scale.y};
        HostOverlayClick(*host, p, Screen::width(), Screen::height());
        return true;
    }
    if (e.type == SDL_FINGERDOWN) {
        Vector2 p{e.tfinger.x * static_cast<float>(Screen::width()),
                  (1.0f - e.tfinger.y) * static_cast<float>(Screen::height())};
        HostOverlayClick(*host, p, Screen::width(), Screen::height());
        return true;
    }
    const bool keyDown = e.type == SDL_KEYDOWN && !e.key.repeat;
    const bool padDown = e.type == SDL_CONTROLLERBUTTONDOWN;
    if (keyDown || padDown) {
        // By place on the keyboard, like every key; a controller's B is back, A confirms.
        KeyCode k = keyDown ? KeyFromSdl(e.key.keysym) : KeyCode::None;
        bool back = k == KeyCode::Escape || k == KeyCode::Backspace ||
                    (padDown && e.cbutton.button == SDL_CONTROLLER_BUTTON_B);
        bool confirm = k == KeyCode::Return || (padDown && e.cbutton.button == SDL_CONTROLLER_BUTTON_A);
        if (host->overlay().quitQuestion) {
            if (back) host->AnswerQuit(false);
            if (confirm) host->AnswerQuit(true);
        } else if (back && host->overlay().adKind == StandInAd::Interstitial) {
            host->CloseAdByPlayer();
        }
        return k != KeyCode::F11;
    }
    // The game sees no clicks or keys under the overlay.
    return e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP || e.type == SDL_KEYUP ||
           e.type == SDL_MOUSEWHEEL || e.type == SDL_CONTROLLERBUTTONUP;
}

void WindowFrontend::HandleEvent(const SDL_Event& e) {
    if (OverlayTakes(e)) return;
    if (HandleGamepadEvent(e, input_)) return;
    switch (e.type) {
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as finger events
            const Vector2 scale = MouseToPixels();
            input_.PointerMoved(e.motion.x * scale.x, e.motion.y * scale.y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            int b = ButtonFromSdl(e.button.button);
            const Vector2 scale = MouseToPixels();
            if (b >= 0)
                input_.PointerButton(b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x * scale.x,
                                     e.button.y * scale.y);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // The first finger is the pointer; holding it keeps the button down.
            // Other fingers (the second of a pinch) leave the pointer alone.
            float x = e.tfinger.x * static_cast<float>(Screen::width());
            float y = e.tfinger.y * static_cast<float>(Screen::height());
            input_.touchSeen = true;
            if (e.type == SDL_FINGERDOWN && primaryFinger_ < 0) primaryFinger_ = e.tfinger.fingerId;
            if (e.tfinger.fingerId != primaryFinger_) break;
            if (e.type == SDL_FINGERMOTION) {
                input_.PointerMoved(x, y);
            } else {
                input_.PointerButton(0, e.type == SDL_FINGERDOWN, x, y);
                if (e.type == SDL_FINGERUP) primaryFinger_ = -1;
            }
            break;
        }
        case SDL_MULTIGESTURE: {
            // Two fingers spreading dolly forward, pinching back, like the wheel.
            if (e.mgesture.numFingers == 2) input_.Wheel(e.mgesture.dDist * kPinchNotchesPerScreen);
            break;
        }
        case SDL_MOUSEWHEEL:
            input_.Wheel(static_cast<float>(e.wheel.y));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            if (e.type == SDL_KEYDOWN) KeyBindings::NotePressed(static_cast<int>(e.key.keysym.scancode));
            KeyCode k = KeyFromSdl(e.key.keysym);
            if (k == KeyCode::F11 && e.type == SDL_KEYDOWN) {
                device_.SetFullscreen(!device_.fullscreen());
                Resized();
            }
            if (k != KeyCode::None) input_.Key(k, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                Application::FileDropped(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                Resized();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                input_.ReleaseAll();
                primaryFinger_ = -1;
            }
            break;
        default:
            break;
    }
}

bool WindowFrontend::PumpEvents() {
    if (!open_) return false;
    SDL_Event e;
    bool running = true;
    while (SDL_PollEvent(&e)) {
        // A quit request only changes the result; the remaining events are still handled.
        if (e.type == SDL_QUIT) running = false;
        HandleEvent(e);
    }
    // Sticks are for touch screens: only after a touch, in a scene that has
    // them, while the screen wants them (not over a result).
    input_.joysticksEnabled = input_.touchSeen && Input::touchControlsWanted() &&
                              RenderRegistry::TouchSticksIn(SceneManager::GetActiveScene().name);
    uint64_t now = SDL_GetPerformanceCounter();
    // The first call has no earlier time to compare with and assumes a sixtieth of a second.
    double dt =
        lastPump_ ? static_cast<double>(now - lastPump_) / static_cast<double>(SDL_GetPerformanceFrequency())
                  : 1.0 / 60.0;
    lastPump_ = now;
    // Scripts replay fixed frames; the axes follow the same clock.
    if (options_.fixedFrameTime > 0) dt = options_.fixedFrameTime;
    // Keeps the axis step between 2 and 100 milliseconds, for fixed frame times too: a stall of 2
    // seconds counts as 0.1.
    input_.ApplyAxes(static_cast<float>(std::clamp(dt, 1.0 / 500.0, 0.1)));
    if (sound_) sound_->Pump();
    return running;
}

// Returns the seconds since the last call, or since Open the first time, and restarts the clock. A
// second call within one frame would therefore get only the remainder. PumpEvents keeps its own
// clock for the axes.
float WindowFrontend::FrameTime() {
    if (options_.fixedFrameTime > 0) return options_.fixedFrameTime;
    uint64_t now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - lastTicks_) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastTicks_ = now;
    // A stall (window dragged, breakpoint) must not become one giant step.
    return static_cast<float>(std::clamp(dt, 1.0 / 500.0, 0.1));
}

void WindowFrontend::DrawJoysticks() {
    if (!input_.joysticksEnabled) return;
    for (const Joystick* s : {&input_.moveStick(), &input_.lookStick()}) {
        // A held stick is drawn more opaque. The knob is an offset from the centre, so the inner
        // disc follows the finger.
        ui_.Circle(s->centre, s->radius, {1, 1, 1, s->held ? 0.22f : 0.12f});
        ui_.Circle(s->centre + s->knob, s->radius * 0.42f, {1, 1, 1, s->held ? 0.55f : 0.3f});
    }
}

void WindowFrontend::DrawFrame() {
    if (iconsPending_) {
        iconsPending_ = false;
        icons_ = BuildUnitIcons(scene_, 128, &unitIcons_);
    }
    Resized();
    int w = Screen::width(), h = Screen::height();
    RenderQuality q = QualityForLevel(QualitySettings::GetQualityLevel());
    scene_.quality = q;
    scene_.healthBars = PlayerPrefs::GetInt(kHealthBarsKey, 0) == 1;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glClearColor(0.08f, 0.09f, 0.11f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    std::vector<Camera*> cams = Camera::allCameras();
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    if (!cams.empty()) {
        scene_.CollectScene();
        int tw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * q.resolutionScale)));
        int th = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * q.resolutionScale)));
        if (target_.Ensure(tw, th)) {
            for (Camera* cam : cams) {
                ViewSetup v = SceneRenderer::ViewOf(*cam, tw, th);
                glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
                scene_.DrawCollected(v, true);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                ViewSetup out = SceneRenderer::ViewOf(*cam, w, h);
                glViewport(out.x, out.y, out.width, out.height);
                const PostProcessVolume* grade = cam->GetComponentInParent<PostProcessVolume>();
                if (grade && !(grade->enabled() && grade->gameObject->activeInHierarchy())) grade = nullptr;
                float fw = static_cast<float>(tw), fh = static_cast<float>(th);
                scene_.Composite(target_.color, static_cast<float>(v.x) / fw, static_cast<float>(v.y) / fh,
                                 static_cast<float>(v.x + v.width) / fw,
                                 static_cast<float>(v.y + v.height) / fh, grade);
            }
        }
    }
    ui_.Begin(w, h);
    ui_.DrawUIModel();
    DrawJoysticks();
    if (const SimulatedAdHost* host = CurrentSimulatedHost()) DrawHostOverlay(ui_, host->overlay(), w, h);
    ui_.End();
}

void WindowFrontend::Render() {
    if (!open_) return;
    DrawFrame();
    device_.Swap();
}

std::vector<unsigned char> WindowFrontend::DrawAndRead(int* width, int* height) {
    *width = *height = 0;
    if (!open_) return {};
    DrawFrame();
    glFinish();
    *width = Screen::width();
    *height = Screen::height();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Read before the swap: afterwards the back buffer's content is undefined.
    glReadBuffer(GL_BACK);
    return ReadPixelsTopDown(0, 0, *width, *height);
}

bool WindowFrontend::Screenshot(const std::string& pngPath, std::string* error) {
    if (!open_) {
        if (error) *error = "no window";
        return false;
    }
    int w = 0, h = 0;
    std::vector<unsigned char> px = DrawAndRead(&w, &h);
    // Shows the captured frame on screen, and comes after the read because swapping gives up the
    // back buffer.
    device_.Swap();
    return WritePng(pngPath, w, h, px, error);
}

}  // namespace engine
