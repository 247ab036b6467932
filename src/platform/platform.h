#pragma once
// The platform seam: everything Tracelog needs of the machine it runs on, in place of the DOS
// PC's VGA adapter, BIOS keyboard, INT 33h mouse driver and PC timer. One face is a real SDL2
// window; the other is a scripted headless run on the same in-memory surface with a virtual
// clock. The choice is made once, by OpenDisplay. Nothing here knows of menus, meters or files.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The 640 x 480 surface of colour indexes 0-15. The program draws into it through src/ui;
// the backends only read it (and the pointer is never drawn into it).
struct Surface {
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
    bool changed = true; // set by every drawing operation; cleared when presented
};
extern Surface gSurface;

inline uint8_t& PixelAt(int x, int y) {
    return gSurface.pixels[y * kScreenWidth + x];
}

// The standard VGA palette, 0xRRGGBB per colour index.
extern const std::array<uint32_t, 16> kPalette;

struct Options {
    std::string scriptPath; // --script FILE: headless run
    int scale = 0;          // --scale N; 0 = the largest whole factor that fits
    bool fullscreen = false;
    bool noMouse = false;
    std::string comDevice[2]; // --com1 / --com2: a device path, "sim" or "sim:FILE"
};
extern Options gOptions;

// Parses the platform's command-line options into gOptions. Returns -1 to go on, or an exit
// status when the program must stop right away (--help, --version, an unknown option).
int ParseOptions(int argc, char** argv);

// Opens the window, or the headless run when gOptions.scriptPath is set.
// Returns false when no display can be had (no window system); nothing is opened then.
bool OpenDisplay();
void CloseDisplay();
bool IsHeadless();

// Shows the surface (and the pointer over it) if anything changed since the last time.
void PresentSurface();

// One poll of the keyboard: true with the next key's text (1 character, or NUL + scan code)
// when one is queued. An idle poll pumps window events / the script, costs one small quantum
// of program time (1 ms headless; a short sleep in a window) and presents the surface.
// When the script of a headless run is used up, an idle poll ends the program (ScriptEnded).
bool PollKey(std::string& key);

// Queues a key as if typed (used by the script player, the window backend and tests).
void QueueKey(std::string_view key);

// Sleeps for the given seconds of program time, keeping the window responsive.
void SleepSeconds(double seconds);

// Program time in seconds from an arbitrary start; never jumps back (monotonic).
double MonotonicSeconds();

// Local time of day.
struct TimeOfDay {
    int hours, minutes, seconds, hundredths;
};
TimeOfDay LocalTimeOfDay();

// The DOS mouse driver stand-in (INT 33h). a is the function number in and the first result
// out; b, c, d are its parameters and further results.
void CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d);

// Headless runs. StartHeadless begins one with the given script text (the --script language);
// tests use it in-process. Raises nothing: a malformed script is reported by returning false
// with the message in error.
bool StartHeadless(std::string_view scriptText, std::string& error);
// Lets program time pass in a headless run (a meter exchange's line time, say); in a window
// it sleeps like SleepSeconds.
void SpendProgramTime(double seconds);

// The window's close button was pressed (a script's `close`) since the last TakeCloseRequest.
// CloseRequested only looks; the request stays for the main menu.
bool TakeCloseRequest();
bool CloseRequested();
// Drops the keys typed so far and not yet read, so that a question asked now waits for keys
// pressed after it appeared.
void DiscardQueuedKeys();

// A line on the text screen (before and after the graphics surface): CP437 in, UTF-8 out.
void WriteTextScreenLine(std::string_view cp437Text);
void Beep();

// Writes the surface (without the pointer) as a palette-exact PNG. Returns false on failure.
bool WriteSnapshotPng(const std::string& path);

// Thrown by an idle poll once the script of a headless run is used up: the program ends at
// once with exit status 0 and writes nothing more. Only the program's entry point catches it.
struct ScriptEnded {};

} // namespace platform
