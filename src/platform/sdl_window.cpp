// The window face of the platform: an SDL2 window that shows the surface as the largest 4:3
// picture that fits, centred on black, nearest-neighbour, with the mouse driver's pointer drawn
// over each presented frame (never into the surface); the arithmetic of that is picture.h's.
// The frame goes to the window system as plain pixels (SDL's window surface): no renderer and
// no GL driver, so the window stays light. Every window event goes to the shared code in one
// place, TranslateEvent, through the push calls of backend.h; the face keeps only its own
// state. The only file that includes SDL. It fills the seam's table as kWindowFace; its clock
// is the steady clock, its wall clock the system's.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/picture.h"
#include "platform/signals.h"
#include "platform/test_hooks.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// The window face's whole state: the SDL window, what the last present left in it and the
// window as last shown. Only this file touches it; CloseWindow gives it all up. Input goes to
// the shared code through its push calls (backend.h), never into the platform's state.
struct WindowFaceState {
    std::unique_ptr<SDL_Window, SdlDeleter> window;
    // The surface as last shown, so that a present redraws only the rows that changed.
    std::vector<uint8_t> shown = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
    // One row of the picture in the window surface's pixel format, and the first picture
    // column of each surface column (plus the end), for the picture size of the last present.
    std::vector<uint32_t> row;
    std::vector<int> columnStart;
    int pictureW = 0, pictureH = 0;
    SDL_Rect windowed{0, 0, 0, 0}; // the window's place before it went full screen
    double answerUntil = 0;        // idle waits do not rest before this (steady seconds)
    bool fullscreen = false;
    bool repaint = true;       // the window lost its contents (exposed, resized, switched)
    PointerPlace pointerShown; // the pointer as the last present drew it
};

WindowFaceState gWindow;

// SleepWindow takes in events at least this often.
constexpr double kSleepSliceSeconds = 0.25;

// The window's size in pixels (the surface's; on a high-density screen more than its size in
// window coordinates).
void PixelSize(int& w, int& h) {
    SDL_Surface* s = SDL_GetWindowSurface(gWindow.window.get());
    w = s ? s->w : 0, h = s ? s->h : 0;
}

// Window coordinates to surface pixels, through the same transform as the picture, clamped to
// the picture; false while the window shows no picture.
bool SurfacePointFromWindow(int wx, int wy, int& sx, int& sy) {
    WindowSize size;
    SDL_GetWindowSize(gWindow.window.get(), &size.w, &size.h);
    PixelSize(size.pixelW, size.pixelH);
    return SurfacePointAt(wx, wy, size, sx, sy);
}

// What a key press gives with no modifier, with Shift and with Ctrl (keys.h); an empty one:
// the combination gives no key.
struct KeyRow {
    SDL_Keycode key;
    std::string_view normal, shift, ctrl;
    bool keypad; // a key of the numeric pad: a digit (text input) while Num Lock is on
};

// clang-format off
using namespace keys;
const KeyRow kKeyTable[] = {
    // key                normal       shift        ctrl            keypad
    {SDLK_RETURN,         kEnter,      kEnter,      kCtrlEnter,     false},
    {SDLK_ESCAPE,         kEsc,        kEsc,        kEsc,           false},
    {SDLK_TAB,            kTab,        kShiftTab,   kCtrlTab,       false},
    {SDLK_BACKSPACE,      kBackspace,  kBackspace,  kCtrlBackspace, false},
    {SDLK_UP,             kUp,         kUp,         kCtrlUp,        false},
    {SDLK_DOWN,           kDown,       kDown,       kCtrlDown,      false},
    {SDLK_LEFT,           kLeft,       kLeft,       kCtrlLeft,      false},
    {SDLK_RIGHT,          kRight,      kRight,      kCtrlRight,     false},
    {SDLK_HOME,           kHome,       kHome,       kCtrlHome,      false},
    {SDLK_END,            kEnd,        kEnd,        kCtrlEnd,       false},
    {SDLK_PAGEUP,         kPgUp,       kPgUp,       kCtrlPgUp,      false},
    {SDLK_PAGEDOWN,       kPgDn,       kPgDn,       kCtrlPgDn,      false},
    {SDLK_INSERT,         kIns,        kIns,        kCtrlIns,       false},
    {SDLK_DELETE,         kDel,        kDel,        kCtrlDel,       false},
    {SDLK_F1,             kF1,         kShiftF1,    kCtrlF1,        false},
    {SDLK_F2,             kF2,         kShiftF2,    kCtrlF2,        false},
    {SDLK_F3,             kF3,         kShiftF3,    kCtrlF3,        false},
    {SDLK_F4,             kF4,         kShiftF4,    kCtrlF4,        false},
    {SDLK_F5,             kF5,         kShiftF5,    kCtrlF5,        false},
    {SDLK_F6,             kF6,         kShiftF6,    kCtrlF6,        false},
    {SDLK_F7,             kF7,         kShiftF7,    kCtrlF7,        false},
    {SDLK_F8,             kF8,         kShiftF8,    kCtrlF8,        false},
    {SDLK_F9,             kF9,         kShiftF9,    kCtrlF9,        false},
    {SDLK_F10,            kF10,        kShiftF10,   kCtrlF10,       false},
    {SDLK_KP_ENTER,       kEnter,      kEnter,      kCtrlEnter,     false},
    {SDLK_KP_8,           kUp,         kUp,         kCtrlUp,        true},
    {SDLK_KP_2,           kDown,       kDown,       kCtrlDown,      true},
    {SDLK_KP_4,           kLeft,       kLeft,       kCtrlLeft,      true},
    {SDLK_KP_6,           kRight,      kRight,      kCtrlRight,     true},
    {SDLK_KP_7,           kHome,       kHome,       kCtrlHome,      true},
    {SDLK_KP_1,           kEnd,        kEnd,        kCtrlEnd,       true},
    {SDLK_KP_9,           kPgUp,       kPgUp,       kCtrlPgUp,      true},
    {SDLK_KP_3,           kPgDn,       kPgDn,       kCtrlPgDn,      true},
    {SDLK_KP_0,           kIns,        kIns,        kCtrlIns,       true},
    {SDLK_KP_PERIOD,      kDel,        kDel,        kCtrlDel,       true},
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
        return std::string(ctrl ? row.ctrl : shift ? row.shift : row.normal);
    }
    return "";
}

// Xlib, the library SDL has already loaded, reached by name, so that the program links no X
// library of its own.
template <typename F>
F* XlibFunction(const char* name) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    void* f = dlsym(xlib, name);
    dlclose(xlib); // still loaded: SDL holds it
    return reinterpret_cast<F*>(f);
}

// The X display and window, or false when the window is not an X one.
bool XWindowOf(Display*& display, ::Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(gWindow.window.get(), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display, xwindow = info.info.x11.window;
    return true;
}

// Whether a window manager runs on the X display: it announces itself on the root window.
bool XWindowManagerRuns(Display* display) {
    auto internAtom = XlibFunction<decltype(XInternAtom)>("XInternAtom");
    auto getProperty = XlibFunction<decltype(XGetWindowProperty)>("XGetWindowProperty");
    auto xfree = XlibFunction<decltype(XFree)>("XFree");
    if (!internAtom || !getProperty || !xfree) return true;
    Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                             &type, &format, &items, &after, &data);
    bool runs = status == Success && type == XA_WINDOW && items == 1;
    if (data) xfree(data);
    return runs;
}

// Without a window manager nobody answers SDL's full-screen request, so the window is moved
// and sized by hand: over the whole display, or back to where it was. The X server's answer
// comes back as an ordinary resize event.
void PlaceWithoutWindowManager(const SDL_Rect& to) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!XWindowOf(display, xwindow) || XWindowManagerRuns(display)) return;
    auto moveResize = XlibFunction<decltype(XMoveResizeWindow)>("XMoveResizeWindow");
    auto flush = XlibFunction<decltype(XFlush)>("XFlush");
    if (!moveResize || !flush) return;
    moveResize(display, xwindow, to.x, to.y, static_cast<unsigned>(to.w),
               static_cast<unsigned>(to.h));
    flush(display);
}

// Alt+Enter: a desktop-sized full screen, and back to the window as it was.
void SetFullscreen(bool on) {
    SDL_Window* window = gWindow.window.get();
    if (on && !gWindow.fullscreen) {
        SDL_GetWindowPosition(window, &gWindow.windowed.x, &gWindow.windowed.y);
        SDL_GetWindowSize(window, &gWindow.windowed.w, &gWindow.windowed.h);
    }
    gWindow.fullscreen = on;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Rect desktop{0, 0, 0, 0};
    if (on && SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &desktop) == 0)
        PlaceWithoutWindowManager(desktop);
    else if (!on && gWindow.windowed.w > 0)
        PlaceWithoutWindowManager(gWindow.windowed);
    gWindow.repaint = true;
}

void ToggleFullscreen() {
    SetFullscreen(!gWindow.fullscreen);
}

// The time a key or a click is given to reach the screen: one frame.
constexpr double kAnswerSeconds = 0.016;

// The mouse button of a button event as the driver's bit (0: a button the driver has not).
int16_t ButtonBit(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

// Every window event goes through here, and goes on to the shared code as a key, a pointer
// move, a button change where it happened or a close request.
void TranslateEvent(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT || e.type == SDL_MOUSEBUTTONDOWN ||
        e.type == SDL_MOUSEBUTTONUP || e.type == SDL_QUIT)
        gWindow.answerUntil = SteadySeconds() + kAnswerSeconds;
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window: a request that the main menu takes up with its quit question
        // (and a recording stops for). It is no key, so it answers no question.
        PushCloseRequest();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) PushButtonsLost();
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
    case SDL_MOUSEMOTION: {
        int sx = 0, sy = 0;
        if (SurfacePointFromWindow(e.motion.x, e.motion.y, sx, sy)) PushPointerMove(sx, sy);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Where the button changed; without a picture to map it through, where the pointer is.
        PointerPlace at = DriverPointer();
        SurfacePointFromWindow(e.button.x, e.button.y, at.x, at.y);
        PushButtonChange(ButtonBit(e.button.button), e.type == SDL_MOUSEBUTTONDOWN, at.x, at.y);
        break;
    }
    default:
        break;
    }
}

// The X connection breaking (the X server ends, as at a logout) is an end like SIGHUP. Xlib's
// own handler would call exit() with other threads still running, which can hang the process
// for good; this one ends it at once.
int OnDisplayLost(Display*) {
    std::fputs("tracelog: the display is gone\n", stderr);
    EndProgramNow();
}

void EndWhenDisplayLost() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") return;
    auto setHandler = XlibFunction<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler");
    if (setHandler != nullptr) setHandler(OnDisplayLost);
}

// Another X client destroying the program's window (xdotool windowclose, a window manager gone
// wrong) is an end like the display's loss, exit status 0 after the end step: Xlib's default
// handler would end the process with exit status 1 at the next request on it, skipping the
// settings and the journal. The error handler acts only on BadWindow (or BadDrawable, the
// window's frame going out) naming this window, and only notes the end: no Xlib function may
// be called inside it. The window's DestroyNotify, seen as SDL passes it on, is noted the same
// way. The next poll or wait then ends the program as a signal does. Other X errors are
// ignored.
::Window gOurXWindow = 0;

int OnXError(Display*, XErrorEvent* error) {
    const bool ours = gOurXWindow != 0 && error->resourceid == gOurXWindow;
    if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable))
        NoteEndRequest("the window is gone");
    return 0;
}

int OnWindowEvent(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
        event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && gOurXWindow != 0 && x.xdestroywindow.window == gOurXWindow)
        NoteEndRequest("the window is gone");
    return 0;
}

void EndWhenWindowDestroyed() {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!XWindowOf(display, xwindow)) return;
    auto setHandler = XlibFunction<decltype(XSetErrorHandler)>("XSetErrorHandler");
    if (setHandler == nullptr) return;
    gOurXWindow = xwindow;
    setHandler(OnXError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(OnWindowEvent, nullptr);
}

// The whole factor that fits the desktop, or --scale.
int ChosenScale() {
    if (gPlatform.options.scale > 0) return gPlatform.options.scale;
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

void CloseWindow();
void PresentWindow();

bool OpenWindow() {
    if (gWindow.window) return true;
    // The frame goes to the window system as plain pixels: no renderer, no GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    gWindow.fullscreen = false;
    gWindow.window.reset(SDL_CreateWindow("Tracelog 1.0", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                          kScreenHeight * scale, SDL_WINDOW_RESIZABLE));
    // --fullscreen: the window first, so that Alt+Enter has a place to go back to.
    if (gWindow.window && gPlatform.options.fullscreen) SetFullscreen(true);
    if (!gWindow.window || !SDL_GetWindowSurface(gWindow.window.get())) {
        CloseWindow();
        return false;
    }
    SDL_SetWindowMinimumSize(gWindow.window.get(), kScreenWidth / 4, kScreenHeight / 4);
    // The driver draws its own pointer; the system pointer stays free but unseen over the window.
    if (gPlatform.mouse.present) SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    EndWhenDisplayLost();
    EndWhenWindowDestroyed();
    gWindow.repaint = true;
    PresentWindow();
    return true;
}

void CloseWindow() {
    gOurXWindow = 0;             // the program's own end of its window is no end nobody chose
    gWindow = WindowFaceState{}; // the window destroyed first, then SDL ended
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
}

// While descriptors are watched, a wait for window events is cut into slices this long, with a
// look at the descriptors between them.
constexpr int kWatchSliceMilliseconds = 10;

// Waits up to waitSeconds (0: not at all) for the first window event, or for a descriptor of
// wakeOn (may be null) to be ready; true when an event came, which is then in e.
bool WaitForEvent(SDL_Event& e, double waitSeconds, WaitSet* wakeOn) {
    const int ms = static_cast<int>(waitSeconds * 1000);
    if (wakeOn == nullptr || wakeOn->count <= 0)
        return ms > 0 ? SDL_WaitEventTimeout(&e, ms) != 0 : SDL_PollEvent(&e) != 0;
    const double end = SteadySeconds() + waitSeconds;
    for (;;) {
        if (SDL_PollEvent(&e) != 0) return true;
        if (PollWaitSet(*wakeOn, 0)) return false;
        const int left = static_cast<int>(std::ceil((end - SteadySeconds()) * 1000));
        if (left <= 0) return false;
        if (SDL_WaitEventTimeout(&e, std::min(left, kWatchSliceMilliseconds)) != 0) return true;
    }
}

// Translates every pending window event into the key queue and the mouse driver, waiting up to
// waitSeconds for the first one (0: do not wait) or for a descriptor of wakeOn (may be null),
// whose readiness it reports as the wait ends.
void TakeInEvents(double waitSeconds, WaitSet* wakeOn) {
    EndIfSignalled();
    if (!gWindow.window) {
        if (wakeOn != nullptr && wakeOn->count > 0)
            PollWaitSet(*wakeOn, static_cast<int>(std::ceil(std::max(waitSeconds, 0.0) * 1000)));
        else if (waitSeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
        return;
    }
    SDL_Event e;
    bool got = WaitForEvent(e, waitSeconds, wakeOn);
    while (got) {
        TranslateEvent(e);
        got = SDL_PollEvent(&e) != 0;
    }
    if (wakeOn != nullptr) PollWaitSet(*wakeOn, 0);
}

// Shows the surface and the pointer when either changed (or the window lost its contents):
// the rows that differ from the last present, scaled nearest-neighbour into the window
// surface, each built once and copied to the picture rows it covers. Nothing without a window.
void PresentWindow() {
    if (!gWindow.window) return;
    const PointerPlace pointer = DriverPointer();
    const PointerPlace& was = gWindow.pointerShown;
    bool pointerMoved =
        pointer.shown != was.shown || (pointer.shown && (pointer.x != was.x || pointer.y != was.y));
    if (!CurrentSurface().changed && !pointerMoved && !gWindow.repaint) return;
    bool surfaceChanged = TakeSurfaceChange();
    SDL_Surface* out = SDL_GetWindowSurface(gWindow.window.get());
    if (out == nullptr || out->format->BytesPerPixel != 4) {
        gWindow.repaint = true; // nothing shown: the whole picture once a surface can be had
        return;
    }
    PictureRect pic = PictureIn(out->w, out->h);
    bool whole = gWindow.repaint || pic.w != gWindow.pictureW || pic.h != gWindow.pictureH;
    if (whole) {
        SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
        gWindow.columnStart = ColumnSpans(pic.w);
        gWindow.row.resize(static_cast<size_t>(pic.w));
        gWindow.pictureW = pic.w, gWindow.pictureH = pic.h;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = SDL_MapRGB(out->format, (kPalette[i] >> 16) & 0xFF, (kPalette[i] >> 8) & 0xFF,
                                kPalette[i] & 0xFF);
    // The surface rows to draw anew: those that changed, and those under the pointer now and
    // where it was.
    const Surface& surface = CurrentSurface();
    std::vector<bool> redraw(kScreenHeight, whole);
    if (!whole && surfaceChanged)
        for (int y = 0; y < kScreenHeight; ++y) {
            size_t at = static_cast<size_t>(y) * kScreenWidth;
            redraw[y] =
                std::memcmp(surface.pixels.data() + at, gWindow.shown.data() + at, kScreenWidth);
        }
    if (!whole && pointerMoved) {
        auto mark = [&](bool wasShown, int top) {
            if (!wasShown) return;
            int first = 0, end = 0;
            PointerRows(top, first, end);
            for (int y = first; y < end; ++y)
                redraw[y] = true;
        };
        mark(was.shown, was.y);
        mark(pointer.shown, pointer.y);
    }
    if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
    std::vector<SDL_Rect> changed;
    const size_t rowBytes = static_cast<size_t>(pic.w) * 4;
    for (int y = 0; y < kScreenHeight; ++y) {
        if (!redraw[y]) continue;
        int top = PictureStart(y, pic.h, kScreenHeight);
        int bottom = PictureStart(y + 1, pic.h, kScreenHeight);
        if (bottom <= top) continue;
        BuildRow(surface, y, colours, pointer, gWindow.columnStart, gWindow.row.data());
        for (int oy = top; oy < bottom; ++oy)
            std::memcpy(static_cast<uint8_t*>(out->pixels) +
                            static_cast<size_t>(pic.y + oy) * out->pitch +
                            static_cast<size_t>(pic.x) * 4,
                        gWindow.row.data(), rowBytes);
        if (!changed.empty() && changed.back().y + changed.back().h == pic.y + top)
            changed.back().h += bottom - top;
        else
            changed.push_back({pic.x, pic.y + top, pic.w, bottom - top});
    }
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
    std::memcpy(gWindow.shown.data(), surface.pixels.data(), gWindow.shown.size());
    if (whole)
        SDL_UpdateWindowSurface(gWindow.window.get());
    else if (!changed.empty())
        SDL_UpdateWindowSurfaceRects(gWindow.window.get(), changed.data(),
                                     static_cast<int>(changed.size()));
    gWindow.pointerShown = pointer;
    gWindow.repaint = false;
}

// Sleeps in slices, so the window repaints and its events are taken in during the wait.
void SleepWindow(Nanos duration) {
    double end = SteadySeconds() + static_cast<double>(duration) / 1e9;
    for (double now = SteadySeconds(); now < end; now = SteadySeconds()) {
        EndIfSignalled();
        PresentWindow();
        double left = std::min(end - now, kSleepSliceSeconds);
        if (left >= 0.001) {
            TakeInEvents(left, nullptr);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
    }
    PresentWindow();
}

WallMillis SystemWallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<WallMillis>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the program may still be answering input: a key, the close button or the mouse
// came in less than a frame ago, or still waits to be read. An idle wait then passes no time,
// so that the reads after a key (a menu reads the mouse after the keyboard) do not hold back
// the frame that answers it.
bool Answering() {
    return SteadySeconds() < gWindow.answerUntil || InputWaitingToBeRead();
}

// An idle wait shows what was drawn before it and what its events changed after it.
void PumpWindowEvents(double waitSeconds, WaitSet* wakeOn) {
    if (waitSeconds > 0) PresentWindow();
    TakeInEvents(waitSeconds > 0 && Answering() ? 0 : waitSeconds, wakeOn);
    if (waitSeconds > 0) PresentWindow();
}

} // namespace

const Seam kWindowFace = {
    .open = OpenWindow,
    .pumpInput = PumpWindowEvents,
    .now = SteadySeconds,
    .advance = SleepWindow,
    .wallClockMillis = SystemWallClock,
    .close = CloseWindow,
    .holdsShortClicks = true,
};

std::string WindowKeyFor(const std::string& sdlKeyName, bool shift, bool ctrl, bool numLock) {
    SDL_Keycode key = SDL_GetKeyFromName(sdlKeyName.c_str());
    uint16_t mod = (shift ? KMOD_LSHIFT : 0) | (ctrl ? KMOD_LCTRL : 0) | (numLock ? KMOD_NUM : 0);
    return KeyForPress(key, mod);
}

} // namespace platform
