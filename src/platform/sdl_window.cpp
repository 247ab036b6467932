// The window face of the platform: an SDL2 window that shows the surface as the largest 4:3
// picture that fits, centred on black, nearest-neighbour, with the mouse driver's pointer drawn
// over each presented frame (never into the surface); the arithmetic of that is picture.h's.
// The frame goes to the window system as plain pixels (SDL's window surface, sent to an X
// server by the face itself): no renderer and no GL driver, so the window stays light. Every window
// event goes to the shared code in one place, TranslateEvent, through the push calls of backend.h;
// the face keeps only its own state. The only file that includes SDL. It fills the seam's table as
// kWindowFace; its clock is the steady clock, its wall clock the system's.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/picture.h"
#include "platform/signals.h"
#include "platform/test_hooks.h"
#include "platform/window_icon.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// The frame's own way to the X server: image requests of the rows that changed, flushed and
// never waited for. SDL's update of a window surface waits for the server's answer after each
// (XSync), a wake-up every present, several a second while recording; XPutImage copies the
// pixels into Xlib's buffer before it returns, so the next drawing never races the server.
struct XFrameSender {
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr; // a header over the window surface's pixels, which it never owns
    decltype(XPutImage)* put = nullptr;
    decltype(XCreateImage)* createImage = nullptr;
    decltype(XFreeGC)* freeGc = nullptr;
    decltype(XFlush)* flush = nullptr;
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
    // The X display connection the waits poll, with what Xlib holds of it; none (-1) for a
    // window that is no X one, whose waits then take SDL's events in slices.
    Display* xdisplay = nullptr;
    int displayFd = -1;
    int (*eventsQueued)(Display*, int) = nullptr; // XEventsQueued
    int (*flush)(Display*) = nullptr;             // XFlush
    XFrameSender frameSender; // none (no gc) for a window that is no X one: SDL's update then
};

WindowFaceState gWindow;

// Without a display connection to poll, a wait takes in SDL's events at least this often.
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

// The display connection the waits poll, and the Xlib calls that tell what it holds already.
void FindDisplayConnection() {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!XWindowOf(display, xwindow)) return;
    gWindow.eventsQueued = XlibFunction<decltype(XEventsQueued)>("XEventsQueued");
    gWindow.flush = XlibFunction<decltype(XFlush)>("XFlush");
    if (gWindow.eventsQueued == nullptr || gWindow.flush == nullptr) return;
    gWindow.xdisplay = display;
    gWindow.displayFd = ConnectionNumber(display);
}

// Sets up the frame's own way to the server for a window of 24 or 32 bits a pixel whose
// visual has the window surface's colour masks (as SDL chose the surface for it); any other
// window keeps SDL's update.
void FindFrameSender() {
    XFrameSender& sender = gWindow.frameSender;
    SDL_Surface* out = SDL_GetWindowSurface(gWindow.window.get());
    auto attributesOf = XlibFunction<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
    auto createGc = XlibFunction<decltype(XCreateGC)>("XCreateGC");
    sender.put = XlibFunction<decltype(XPutImage)>("XPutImage");
    sender.createImage = XlibFunction<decltype(XCreateImage)>("XCreateImage");
    sender.freeGc = XlibFunction<decltype(XFreeGC)>("XFreeGC");
    sender.flush = XlibFunction<decltype(XFlush)>("XFlush");
    XWindowAttributes attributes{};
    if (out == nullptr || out->format->BytesPerPixel != 4 || !attributesOf || !createGc ||
        !sender.put || !sender.createImage || !sender.freeGc || !sender.flush ||
        !XWindowOf(sender.display, sender.window) ||
        attributesOf(sender.display, sender.window, &attributes) == 0 ||
        attributes.visual == nullptr || attributes.visual->red_mask != out->format->Rmask ||
        attributes.visual->green_mask != out->format->Gmask ||
        attributes.visual->blue_mask != out->format->Bmask)
        return;
    sender.visual = attributes.visual, sender.depth = attributes.depth;
    sender.gc = createGc(sender.display, sender.window, 0, nullptr);
}

void ForgetImageHeader(XFrameSender& sender) {
    if (sender.image == nullptr) return;
    sender.image->data = nullptr;                // the pixels are SDL's
    sender.image->f.destroy_image(sender.image); // what XDestroyImage calls
    sender.image = nullptr;
}

void ForgetFrameSender() {
    XFrameSender& sender = gWindow.frameSender;
    ForgetImageHeader(sender);
    if (sender.gc != nullptr) sender.freeGc(sender.display, sender.gc);
    sender = XFrameSender{};
}

// Sends the rectangles of the window surface; false when it cannot (SDL's update then).
bool SendFrame(SDL_Surface* out, const SDL_Rect* rects, int count) {
    XFrameSender& sender = gWindow.frameSender;
    if (sender.gc == nullptr) return false;
    XImage*& image = sender.image;
    if (image != nullptr &&
        (image->width != out->w || image->height != out->h || image->bytes_per_line != out->pitch))
        ForgetImageHeader(sender); // the window surface was made anew (a resize)
    if (image == nullptr) {
        image = sender.createImage(sender.display, sender.visual, unsigned(sender.depth), ZPixmap,
                                   0, nullptr, unsigned(out->w), unsigned(out->h), 32, out->pitch);
        if (image == nullptr) return false;
        // The pixels are in this machine's byte order; Xlib turns them for a server of the other.
        image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    }
    if (image->bits_per_pixel != 32) return false;
    image->data = static_cast<char*>(out->pixels);
    for (int i = 0; i < count; ++i)
        sender.put(sender.display, sender.window, sender.gc, image, rects[i].x, rects[i].y,
                   rects[i].x, rects[i].y, unsigned(rects[i].w), unsigned(rects[i].h));
    image->data = nullptr;
    sender.flush(sender.display);
    return true;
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

// The window class of every Tracelog window (WM_CLASS): the desktop entry's StartupWMClass.
constexpr char kWindowClass[] = "tracelog";

// The program's icon on the window (the window system's title bar, task bar, switcher).
void ShowIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(kWindowIcon), kWindowIconSize, kWindowIconSize, 32,
        kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return; // a window without its icon still works
    SDL_SetWindowIcon(gWindow.window.get(), icon);
    SDL_FreeSurface(icon);
}

// The display cannot be had: one line on standard error with the display named and why (the
// program then reports on the text screen and ends with exit status 1). Answers false.
bool NoDisplay(const std::string& reason) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool named = (x && *x) || (wayland && *wayland);
    if (!named)
        std::fputs("tracelog: cannot open display: DISPLAY is not set (no window system)\n",
                   stderr);
    else
        std::fprintf(stderr, "tracelog: cannot open display %s: %s\n", x && *x ? x : wayland,
                     reason.empty() ? "unknown reason" : reason.c_str());
    return false;
}

bool OpenWindow() {
    if (gWindow.window) return true;
    // The frame goes to the window system as plain pixels: no renderer, no GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the program's own, in signals.cpp
    // The window's class, which the desktop entry's StartupWMClass names (unless the user
    // chose another for trials).
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return NoDisplay(SDL_GetError());
    // Without a window system SDL falls back to drivers that show nothing; a window nobody
    // can see is no display (unless one of them was asked for by name, for trials).
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !(asked && driver == asked)) {
        SDL_Quit();
        return NoDisplay("no window system answers there (SDL has only its " + driver + " driver)");
    }
    int scale = ChosenScale();
    gWindow.fullscreen = false;
    gWindow.window.reset(SDL_CreateWindow("Tracelog 1.0", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                          kScreenHeight * scale, SDL_WINDOW_RESIZABLE));
    // --fullscreen: the window first, so that Alt+Enter has a place to go back to.
    if (gWindow.window && gPlatform.options.fullscreen) SetFullscreen(true);
    if (!gWindow.window || !SDL_GetWindowSurface(gWindow.window.get())) {
        const std::string reason = SDL_GetError();
        CloseWindow();
        return NoDisplay(reason);
    }
    // Smaller, the picture would drop rows and columns of the graticule.
    SDL_SetWindowMinimumSize(gWindow.window.get(), kScreenWidth, kScreenHeight);
    ShowIcon();
    // The driver draws its own pointer; the system pointer stays free but unseen over the window.
    if (gPlatform.mouse.present) SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    EndWhenDisplayLost();
    EndWhenWindowDestroyed();
    FindDisplayConnection();
    FindFrameSender();
    gWindow.repaint = true;
    PresentWindow();
    return true;
}

void CloseWindow() {
    gOurXWindow = 0; // the program's own end of its window is no end nobody chose
    ForgetFrameSender();
    gWindow = WindowFaceState{}; // the window destroyed first, then SDL ended
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
}

// Whether an event waits already, read from the connection by SDL or by Xlib: a poll of the
// connection would not see it.
bool EventsHeld() {
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    return gWindow.eventsQueued != nullptr &&
           gWindow.eventsQueued(gWindow.xdisplay, QueuedAlready) > 0;
}

// Whether the display connection has data to read (or there is no connection to ask).
bool DisplayReadable() {
    if (gWindow.displayFd < 0) return true;
    pollfd connection{gWindow.displayFd, POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
}

// What woke the one blocking wait.
struct Woken {
    bool display = false; // the display connection has data (or hung up)
    bool watched = false; // a descriptor of the wait set is ready
};

// The one blocking wait of the window face: a single poll over the display connection (when
// there is one), the end signals' pipe and the descriptors of wakeOn (may be null), until one
// of them is ready or the deadline (steady seconds; infinity: none) has passed. Reports the
// descriptors of wakeOn that are ready.
Woken PollUntil(double deadline, WaitSet* wakeOn) {
    pollfd fds[2 + WaitSet::kMost];
    nfds_t count = 0;
    const bool display = gWindow.displayFd >= 0;
    if (display) fds[count++] = {gWindow.displayFd, POLLIN, 0};
    if (EndSignalDescriptor() >= 0) fds[count++] = {EndSignalDescriptor(), POLLIN, 0};
    const nfds_t firstWatched = count;
    const int watched = wakeOn != nullptr ? std::clamp(wakeOn->count, 0, WaitSet::kMost) : 0;
    for (int i = 0; i < watched; ++i)
        fds[count++] = {wakeOn->fds[i], wakeOn->events[i], 0};
    timespec timeout{};
    const timespec* limit = nullptr; // no deadline: until something is ready
    if (std::isfinite(deadline)) {
        const double left = std::max(deadline - SteadySeconds(), 0.0);
        timeout.tv_sec = static_cast<time_t>(left);
        timeout.tv_nsec = static_cast<long>((left - static_cast<double>(timeout.tv_sec)) * 1e9);
        limit = &timeout;
    }
    if (gWindow.flush != nullptr) gWindow.flush(gWindow.xdisplay); // our requests out first
    const int ready = ppoll(fds, count, limit, nullptr);
    Woken woken;
    woken.display = display && ready > 0 && fds[0].revents != 0;
    for (int i = 0; i < watched; ++i) {
        wakeOn->ready[i] = ready > 0 ? fds[firstWatched + i].revents : 0;
        woken.watched |= wakeOn->ready[i] != 0;
    }
    return woken;
}

// Waits up to waitSeconds (0: not at all; infinity: until something comes) for the first
// window event, or for a descriptor of wakeOn (may be null) to be ready; true when an event
// came, which is then in e. What the connection, SDL and Xlib hold already is taken first; then
// one blocking poll, again after a wake that brought no event (a signal ends the program on
// the way). The connection is read again only when the poll says it has data.
bool WaitForEvent(SDL_Event& e, double waitSeconds, WaitSet* wakeOn) {
    if (!(waitSeconds > 0)) {
        // A look without waiting (the polls of a screen, several a pass of a recording): SDL
        // reads the connection only when it has something.
        if (wakeOn != nullptr && wakeOn->count > 0) PollWaitSet(*wakeOn, 0);
        return (EventsHeld() || DisplayReadable()) && SDL_PollEvent(&e) != 0;
    }
    if (SDL_PollEvent(&e) != 0) return true;
    if (wakeOn != nullptr && wakeOn->count > 0 && PollWaitSet(*wakeOn, 0)) return false;
    const double end = SteadySeconds() + waitSeconds; // infinity stays infinity
    for (;;) {
        EndIfSignalled();
        if (gWindow.displayFd >= 0) {
            if (EventsHeld()) return SDL_PollEvent(&e) != 0;
            const Woken woken = PollUntil(end, wakeOn);
            if (woken.watched) return false;
            if (woken.display && SDL_PollEvent(&e) != 0) return true;
        } else {
            // No connection to poll (a window system other than X): SDL's own wait, in slices.
            if (PollUntil(SteadySeconds(), wakeOn).watched) return false;
            const double left = std::min(end - SteadySeconds(), kSleepSliceSeconds);
            if (left > 0 && SDL_WaitEventTimeout(&e, std::max(1, int(left * 1000))) != 0)
                return true;
        }
        if (SteadySeconds() >= end) return false;
    }
}

// Translates every pending window event into the key queue and the mouse driver, waiting up to
// waitSeconds for the first one (0: do not wait; infinity: until one comes) or for a
// descriptor of wakeOn (may be null), whose readiness it reports as the wait ends.
void TakeInEvents(double waitSeconds, WaitSet* wakeOn) {
    EndIfSignalled();
    if (!gWindow.window) {
        // Before the window opens (or after it closed) only the signals and wakeOn can wake.
        if (waitSeconds > 0)
            PollUntil(SteadySeconds() + waitSeconds, wakeOn);
        else if (wakeOn != nullptr)
            PollWaitSet(*wakeOn, 0);
        EndIfSignalled();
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

// Surface columns [first, end) of a row; empty when first == end.
struct ColumnSpan {
    int first = 0, end = 0;
};

// The columns from the first to the last that differ between two surface rows, looked at eight
// at a time (a present compares every row drawn into).
ColumnSpan ChangedColumns(const uint8_t* now, const uint8_t* shown) {
    static_assert(kScreenWidth % 8 == 0);
    auto differ = [&](int at) { return std::memcmp(now + at, shown + at, 8) != 0; };
    int first = 0, end = kScreenWidth;
    while (first < end && !differ(first))
        first += 8;
    if (first == end) return {};
    while (!differ(end - 8))
        end -= 8;
    while (now[first] == shown[first])
        ++first;
    while (now[end - 1] == shown[end - 1])
        --end;
    return {first, end};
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
    std::array<bool, kScreenHeight> drawnRows;
    bool surfaceChanged = TakeSurfaceChange(drawnRows);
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
    // The surface columns to draw anew in each row, [first, end): those that changed, and the
    // whole rows under the pointer now and where it was. Only what changed is sent: a sample of
    // a recording changes a column of the trace and a few cells of text.
    const Surface& surface = CurrentSurface();
    std::vector<ColumnSpan> redraw(kScreenHeight,
                                   whole ? ColumnSpan{0, kScreenWidth} : ColumnSpan{});
    // Only the rows drawn into are compared: a row drawn again as it was is not sent.
    if (!whole && surfaceChanged)
        for (int y = 0; y < kScreenHeight; ++y) {
            if (!drawnRows[static_cast<size_t>(y)]) continue;
            size_t at = static_cast<size_t>(y) * kScreenWidth;
            redraw[y] = ChangedColumns(surface.pixels.data() + at, gWindow.shown.data() + at);
        }
    if (!whole && pointerMoved) {
        auto mark = [&](bool wasShown, int top) {
            if (!wasShown) return;
            int first = 0, end = 0;
            PointerRows(top, first, end);
            for (int y = first; y < end; ++y)
                redraw[y] = {0, kScreenWidth};
        };
        mark(was.shown, was.y);
        mark(pointer.shown, pointer.y);
    }
    if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
    std::vector<SDL_Rect> changed;
    for (int y = 0; y < kScreenHeight; ++y) {
        const ColumnSpan columns = redraw[y];
        if (columns.end <= columns.first) continue;
        const size_t at = static_cast<size_t>(y) * kScreenWidth; // kept as shown: only this row
        std::memcpy(gWindow.shown.data() + at, surface.pixels.data() + at, kScreenWidth);
        int top = PictureStart(y, pic.h, kScreenHeight);
        int bottom = PictureStart(y + 1, pic.h, kScreenHeight);
        if (bottom <= top) continue;
        // Only the picture columns of the changed surface columns are built and copied.
        BuildRow(surface, y, colours, pointer, gWindow.columnStart, gWindow.row.data(),
                 columns.first, columns.end);
        const int from = gWindow.columnStart[static_cast<size_t>(columns.first)];
        const int to = gWindow.columnStart[static_cast<size_t>(columns.end)];
        const size_t spanBytes = static_cast<size_t>(to - from) * 4;
        for (int oy = top; oy < bottom; ++oy)
            std::memcpy(static_cast<uint8_t*>(out->pixels) +
                            static_cast<size_t>(pic.y + oy) * out->pitch +
                            static_cast<size_t>(pic.x + from) * 4,
                        gWindow.row.data() + from, spanBytes);
        const int left = pic.x + from;
        const int right = pic.x + to;
        // Rows that follow each other go in one rectangle around all their columns.
        if (!changed.empty() && changed.back().y + changed.back().h == pic.y + top) {
            SDL_Rect& last = changed.back();
            const int lastRight = last.x + last.w;
            last.x = std::min(last.x, left);
            last.w = std::max(lastRight, right) - last.x;
            last.h += bottom - top;
        } else {
            changed.push_back({left, pic.y + top, right - left, bottom - top});
        }
    }
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
    if (whole) changed.assign(1, {0, 0, out->w, out->h});
    if (!changed.empty() && !SendFrame(out, changed.data(), static_cast<int>(changed.size())))
        SDL_UpdateWindowSurfaceRects(gWindow.window.get(), changed.data(),
                                     static_cast<int>(changed.size()));
    gWindow.pointerShown = pointer;
    gWindow.repaint = false;
}

// Sleeps until the time has passed, in one blocking wait that any window event ends early:
// the event is taken in, the window repaints, and the wait goes on for the rest.
void SleepWindow(Nanos duration) {
    const double end = SteadySeconds() + static_cast<double>(duration) / 1e9;
    for (;;) {
        EndIfSignalled();
        PresentWindow();
        const double left = end - SteadySeconds();
        if (left <= 0) break;
        TakeInEvents(left, nullptr);
    }
    PresentWindow();
}

WallMillis SystemWallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<WallMillis>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the program may still be answering input: a key, the close button or the mouse
// came in less than a frame ago, or still waits to be read, or the pass that took a key is not
// over. An idle wait then passes no time, so that the reads after a key (a menu reads the mouse
// after the keyboard) do not hold back the frame that answers it.
bool Answering() {
    return SteadySeconds() < gWindow.answerUntil || InputWaitingToBeRead() ||
           gPlatform.answeringKey;
}

// While a mouse button is held, an idle wait lasts at most this long: what the press does is
// repeated at the pace it always was (a held page button pages on, a held cursor button moves).
constexpr double kHeldButtonSeconds = 0.05;

// An idle wait shows what was drawn before it and what its events changed after it. It blocks
// until input comes, unless input is being answered (then it does not wait) or a held
// button's repeat is due.
void PumpWindowEvents(double waitSeconds, WaitSet* wakeOn) {
    double wait = waitSeconds;
    if (wait > 0 && Answering())
        wait = 0;
    else if (wait > 0 && ButtonHeld())
        wait = std::min(wait, kHeldButtonSeconds);
    if (waitSeconds > 0) PresentWindow();
    TakeInEvents(wait, wakeOn);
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
