#pragma once
// The program's screen: the 640 x 480 16-colour surface with its 80 x 30 text layer, the
// keyboard read and the clock, as every screen of Tracelog draws and reads them. Drawing is in
// draw.cpp, the text layer in text_layer.cpp, line entry and the key read in line_entry.cpp,
// the clock in clock.cpp, the wait in delay.cpp.
// Coordinates are 16-bit; callers round floating-point positions with RoundToInt first.
// A colour, row or column outside its range raises RuntimeError 5.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Colour -1 means the current text colour.
constexpr int16_t kCurrentColour = -1;

// The state of the surface adapter (the VGA adapter's registers, so to speak); it lives in
// gRuntime.screen (runtime_state.h).
struct ScreenState {
    bool graphics = false;      // graphics surface (true) or the 80 x 25 text screen
    int16_t currentColour = 15; // text colour, PlotPoint colour, colour -1
    int16_t lastX = 0, lastY = 0;
    int16_t cursorRow = 1, cursorColumn = 1; // column 81: the row is full, next char wraps
    std::string textScreenLine; // the text-screen line being printed, handed on at its end
};

// A saved rectangle of pixels (SaveBlock / RestoreBlock).
struct Block {
    int16_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // row by row
};

void EnterGraphicsMode(); // raises 5 when the display cannot show the mode
void LeaveGraphicsMode();
void ClearScreen();
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void LineTo(int16_t x, int16_t y, int16_t colour);
void PlotPoint(int16_t x, int16_t y);
void FloodFill(int16_t x, int16_t y, int16_t fillColour, int16_t borderColour);
void SaveBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Block& block);
void RestoreBlock(int16_t x, int16_t y, const Block& block);
void SetTextColour(int16_t colour);
void MoveTextCursor(int16_t row, int16_t column);
void PrintText(std::string_view text);
void PrintLine(std::string_view text);
std::string InputLine(std::string_view prompt);
// "" when no key is waiting; never waits. The window's close button reads as
// platform::keys::kCloseRequest, in its place among the keys, and only once.
std::string ReadKey();
float Clock(); // seconds since midnight, single precision
std::string TimeOfDayText();
// Waits until at least the given seconds have passed on the monotonic clock; 0 or less
// returns at once.
void Delay(double seconds);
