// The window face of the platform: an SDL2 window that shows the surface scaled by a whole
// factor, nearest-neighbour, with the mouse driver's pointer drawn over each presented frame
// (never into the surface). All window events become keys and mouse driver state here, in
// TranslateEvent, and nowhere else. The only file that includes SDL.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/signals.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// The backend's whole state, one plain struct. Members close in reverse order: the textures
// before the renderer before the window.
struct WindowBackend {
    std::unique_ptr<SDL_Window, SdlDeleter> window;
    std::unique_ptr<SDL_Renderer, SdlDeleter> renderer;
    std::unique_ptr<SDL_Texture, SdlDeleter> frame;   // the surface in RGB
    std::unique_ptr<SDL_Texture, SdlDeleter> pointer; // the arrow, with a transparent ground
    bool fullscreen = false;
    bool repaint = true; // the window lost its contents (exposed, resized, switched)
    std::vector<uint32_t> rgb = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
    // The pointer as last presented.
    bool pointerShown = false;
    int16_t pointerX = 0, pointerY = 0;
};

WindowBackend gWindow;

// The arrow pointer, hot spot at its top-left pixel: X black, o white, . transparent.
// clang-format off
const char* const kPointerShape[] = {
    "X...........",
    "XX..........",
    "XoX.........",
    "XooX........",
    "XoooX.......",
    "XooooX......",
    "XoooooX.....",
    "XooooooX....",
    "XoooooooX...",
    "XooooooooX..",
    "XoooooXXXXX.",
    "XooXooX.....",
    "XoX.XooX....",
    "XX..XooX....",
    "X....XooX...",
    ".....XooX...",
    "......XooX..",
    "......XooX..",
    ".......XX...",
};
// clang-format on
constexpr int kPointerWidth = 12;
constexpr int kPointerHeight = sizeof(kPointerShape) / sizeof(kPointerShape[0]);

// Where the surface lies in the renderer's output: the largest whole scale that fits,
// centred (in a window of 640 x 480 times the scale that is the whole window).
struct Layout {
    int scale = 1;
    SDL_Rect dest{0, 0, kScreenWidth, kScreenHeight};
};

Layout CurrentLayout() {
    Layout l;
    int w = kScreenWidth, h = kScreenHeight;
    if (gWindow.renderer) SDL_GetRendererOutputSize(gWindow.renderer.get(), &w, &h);
    l.scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
    l.dest = {(w - kScreenWidth * l.scale) / 2, (h - kScreenHeight * l.scale) / 2,
              kScreenWidth * l.scale, kScreenHeight * l.scale};
    return l;
}

// Window coordinates to surface pixels: through the output size (which can differ from the
// window size on high-density screens), less the border, divided by the scale.
void PointerFromWindow(int wx, int wy) {
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(gWindow.window.get(), &winW, &winH);
    SDL_GetRendererOutputSize(gWindow.renderer.get(), &outW, &outH);
    if (winW <= 0 || winH <= 0) return;
    Layout l = CurrentLayout();
    int ox = static_cast<int>(static_cast<long long>(wx) * outW / winW) - l.dest.x;
    int oy = static_cast<int>(static_cast<long long>(wy) * outH / winH) - l.dest.y;
    // Floor division, so a pixel left of the surface does not round to column 0.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    MoveMousePointer(floorDiv(ox, l.scale), floorDiv(oy, l.scale));
}

// Key codes: a character, or kExt + scan code for a key that the keyboard hands out as
// NUL and the scan code. 0: the combination gives no key.
constexpr int kExt = 0x100;
constexpr int X(int scan) {
    return kExt | scan;
}

struct KeyRow {
    SDL_Keycode key;
    int normal, shift, ctrl;
    bool keypad; // a key of the numeric pad: a digit (text input) while Num Lock is on
};

// clang-format off
const KeyRow kKeyTable[] = {
    // key                normal   shift    ctrl     keypad
    {SDLK_RETURN,         13,      13,      10,      false},
    {SDLK_ESCAPE,         27,      27,      27,      false},
    {SDLK_TAB,            9,       X(15),   X(148),  false},
    {SDLK_BACKSPACE,      8,       8,       127,     false},
    {SDLK_UP,             X(72),   X(72),   X(141),  false},
    {SDLK_DOWN,           X(80),   X(80),   X(145),  false},
    {SDLK_LEFT,           X(75),   X(75),   X(115),  false},
    {SDLK_RIGHT,          X(77),   X(77),   X(116),  false},
    {SDLK_HOME,           X(71),   X(71),   X(119),  false},
    {SDLK_END,            X(79),   X(79),   X(117),  false},
    {SDLK_PAGEUP,         X(73),   X(73),   X(132),  false},
    {SDLK_PAGEDOWN,       X(81),   X(81),   X(118),  false},
    {SDLK_INSERT,         X(82),   X(82),   X(146),  false},
    {SDLK_DELETE,         X(83),   X(83),   X(147),  false},
    {SDLK_F1,             X(59),   X(84),   X(94),   false},
    {SDLK_F2,             X(60),   X(85),   X(95),   false},
    {SDLK_F3,             X(61),   X(86),   X(96),   false},
    {SDLK_F4,             X(62),   X(87),   X(97),   false},
    {SDLK_F5,             X(63),   X(88),   X(98),   false},
    {SDLK_F6,             X(64),   X(89),   X(99),   false},
    {SDLK_F7,             X(65),   X(90),   X(100),  false},
    {SDLK_F8,             X(66),   X(91),   X(101),  false},
    {SDLK_F9,             X(67),   X(92),   X(102),  false},
    {SDLK_F10,            X(68),   X(93),   X(103),  false},
    {SDLK_KP_ENTER,       13,      13,      10,      false},
    {SDLK_KP_8,           X(72),   X(72),   X(141),  true},
    {SDLK_KP_2,           X(80),   X(80),   X(145),  true},
    {SDLK_KP_4,           X(75),   X(75),   X(115),  true},
    {SDLK_KP_6,           X(77),   X(77),   X(116),  true},
    {SDLK_KP_7,           X(71),   X(71),   X(119),  true},
    {SDLK_KP_1,           X(79),   X(79),   X(117),  true},
    {SDLK_KP_9,           X(73),   X(73),   X(132),  true},
    {SDLK_KP_3,           X(81),   X(81),   X(118),  true},
    {SDLK_KP_0,           X(82),   X(82),   X(146),  true},
    {SDLK_KP_PERIOD,      X(83),   X(83),   X(147),  true},
};
// clang-format on

// The key for a key press, or "" when it gives none here (characters come as text input).
std::string KeyForPress(SDL_Keycode key, uint16_t mod) {
    bool ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT, alt = mod & KMOD_ALT;
    if (alt) return "";
    // Ctrl with a letter: the control character (text input leaves those out).
    if (ctrl && key >= SDLK_a && key <= SDLK_z)
        return std::string(1, static_cast<char>(key - SDLK_a + 1));
    for (const KeyRow& row : kKeyTable) {
        if (row.key != key) continue;
        if (row.keypad && (mod & KMOD_NUM)) return "";
        int code = ctrl ? row.ctrl : shift ? row.shift : row.normal;
        if (code == 0) return "";
        if (code & kExt) return std::string{'\0', static_cast<char>(code & 0xFF)};
        return std::string(1, static_cast<char>(code));
    }
    return "";
}

void ToggleFullscreen() {
    gWindow.fullscreen = !gWindow.fullscreen;
    SDL_SetWindowFullscreen(gWindow.window.get(),
                            gWindow.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    gWindow.repaint = true;
}

// Every window event goes through here.
void TranslateEvent(const SDL_Event& e) {
    MouseDriverState& m = gPlatform.mouse;
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window: a request that the main menu takes up with its quit question
        // (and a recording stops for). It is no key, so it answers no question.
        gPlatform.closeRequested = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            m.buttons = 0, m.pendingRelease = 0; // the release goes elsewhere
        gWindow.repaint = true;
        break;
    case SDL_KEYDOWN: {
        uint16_t mod = e.key.keysym.mod;
        SDL_Keycode key = e.key.keysym.sym;
        if ((mod & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
            if (!e.key.repeat) ToggleFullscreen();
            break;
        }
        std::string code = KeyForPress(key, mod);
        if (!code.empty()) QueueKey(code);
        break;
    }
    case SDL_TEXTINPUT:
        for (char ch : Utf8ToCp437(e.text.text))
            QueueKey(std::string(1, ch));
        break;
    case SDL_MOUSEMOTION:
        PointerFromWindow(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                      : e.button.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                             : 0;
        PointerFromWindow(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            m.buttons = static_cast<int16_t>(m.buttons | bit);
            m.pendingRelease = static_cast<int16_t>(m.pendingRelease & ~bit);
            m.pressedAt = SteadySeconds();
            m.pressReads = 0;
        } else if (SteadySeconds() < m.pressedAt + kShortestClick) {
            m.pendingRelease = static_cast<int16_t>(m.pendingRelease | bit);
        } else {
            m.buttons = static_cast<int16_t>(m.buttons & ~bit);
        }
        break;
    }
    default:
        break;
    }
}

// The X connection breaking (the X server ends, as at a logout) is an end like SIGHUP. Xlib's
// own handler would call exit() with other threads still running, which can hang the process
// for good; this one ends it at once. Xlib is the library SDL has already loaded, reached by
// name, so the program needs no X headers of its own.
int OnDisplayLost(void*) {
    std::fputs("tracelog: the display is gone\n", stderr);
    EndProgramNow();
}

void EndWhenDisplayLost() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set != nullptr) set(OnDisplayLost);
    dlclose(xlib); // still loaded: SDL holds it
}

bool MakePointerTexture() {
    gWindow.pointer.reset(SDL_CreateTexture(gWindow.renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STATIC, kPointerWidth,
                                            kPointerHeight));
    if (!gWindow.pointer) return false;
    std::vector<uint32_t> argb(kPointerWidth * kPointerHeight);
    for (int y = 0; y < kPointerHeight; ++y)
        for (int x = 0; x < kPointerWidth; ++x) {
            char c = kPointerShape[y][x];
            argb[y * kPointerWidth + x] = c == 'X' ? 0xFF000000 : c == 'o' ? 0xFFFFFFFF : 0;
        }
    SDL_UpdateTexture(gWindow.pointer.get(), nullptr, argb.data(), kPointerWidth * 4);
    SDL_SetTextureBlendMode(gWindow.pointer.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gWindow.pointer.get(), SDL_ScaleModeNearest);
    return true;
}

// The whole factor that fits the desktop, or --scale.
int ChosenScale() {
    if (gOptions.scale > 0) return gOptions.scale;
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

} // namespace

double SteadySeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool OpenWindow() {
    if (gWindow.window) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the program's own, in signals.cpp
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // Without a window system SDL falls back to drivers that show nothing; a window nobody
    // can see is no display (unless one of them was asked for by name, for trials).
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !(asked && driver == asked)) {
        SDL_Quit();
        return false;
    }
    int scale = ChosenScale();
    gWindow.fullscreen = gOptions.fullscreen;
    uint32_t flags = gWindow.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    gWindow.window.reset(SDL_CreateWindow("Tracelog 1.0", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                          kScreenHeight * scale, flags));
    if (gWindow.window) gWindow.renderer.reset(SDL_CreateRenderer(gWindow.window.get(), -1, 0));
    if (gWindow.window && !gWindow.renderer)
        gWindow.renderer.reset(SDL_CreateRenderer(gWindow.window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (gWindow.renderer)
        gWindow.frame.reset(SDL_CreateTexture(gWindow.renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                              kScreenHeight));
    if (!gWindow.frame || !MakePointerTexture()) {
        CloseWindow();
        return false;
    }
    SDL_SetTextureScaleMode(gWindow.frame.get(), SDL_ScaleModeNearest);
    // The driver draws its own pointer; the system pointer stays free but unseen over the window.
    if (gPlatform.mouse.present) SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    EndWhenDisplayLost();
    gWindow.repaint = true;
    gSurface.changed = true;
    PresentWindow();
    return true;
}

void CloseWindow() {
    gWindow.pointer.reset();
    gWindow.frame.reset();
    gWindow.renderer.reset();
    gWindow.window.reset();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
}

void PumpWindowEvents(double waitSeconds) {
    EndIfSignalled();
    if (!gWindow.window) {
        if (waitSeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
        return;
    }
    SDL_Event e;
    int ms = static_cast<int>(waitSeconds * 1000);
    bool got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) != 0 : SDL_PollEvent(&e) != 0;
    while (got) {
        TranslateEvent(e);
        got = SDL_PollEvent(&e) != 0;
    }
}

void PresentWindow() {
    if (!gWindow.window) return;
    const MouseDriverState& m = gPlatform.mouse;
    bool shown = m.present && m.visible;
    bool pointerMoved = shown != gWindow.pointerShown ||
                        (shown && (m.x != gWindow.pointerX || m.y != gWindow.pointerY));
    if (!gSurface.changed && !pointerMoved && !gWindow.repaint) return;
    if (gSurface.changed) {
        for (size_t i = 0; i < gWindow.rgb.size(); ++i)
            gWindow.rgb[i] = 0xFF000000 | kPalette[gSurface.pixels[i] & 0x0F];
        SDL_UpdateTexture(gWindow.frame.get(), nullptr, gWindow.rgb.data(), kScreenWidth * 4);
        gSurface.changed = false;
    }
    SDL_Renderer* r = gWindow.renderer.get();
    Layout l = CurrentLayout();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, gWindow.frame.get(), nullptr, &l.dest);
    if (shown) {
        SDL_Rect at{l.dest.x + m.x * l.scale, l.dest.y + m.y * l.scale, kPointerWidth * l.scale,
                    kPointerHeight * l.scale};
        SDL_RenderSetClipRect(r, &l.dest);
        SDL_RenderCopy(r, gWindow.pointer.get(), nullptr, &at);
        SDL_RenderSetClipRect(r, nullptr);
    }
    SDL_RenderPresent(r);
    gWindow.pointerShown = shown, gWindow.pointerX = m.x, gWindow.pointerY = m.y;
    gWindow.repaint = false;
}

std::string WindowKeyFor(const std::string& sdlKeyName, bool shift, bool ctrl, bool numLock) {
    SDL_Keycode key = SDL_GetKeyFromName(sdlKeyName.c_str());
    uint16_t mod = (shift ? KMOD_LSHIFT : 0) | (ctrl ? KMOD_LCTRL : 0) | (numLock ? KMOD_NUM : 0);
    return KeyForPress(key, mod);
}

} // namespace platform
