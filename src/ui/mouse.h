#pragma once
// Mouse services over the driver stand-in (INT 33h functions 0, 1, 2, 3, 4, 7, 8).
// Without a driver every call is harmless and the pointer reads 0, 0 with no button held.
#include "runtime/layout.h"

#include <cstdint>

// The driver call: a is the function number in and the first result out; returns a.
int16_t CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d);
int16_t InitMouse(); // -1 when a driver answers, else 0
void ShowMouseCursor(int16_t on);
void GetMouseState(int16_t& x, int16_t& y, int16_t& buttons);
void SetMousePosition(int16_t x, int16_t y);
void SetMouseXRange(int16_t minX, int16_t maxX);
void SetMouseYRange(int16_t minY, int16_t maxY);
void ConfineMouse(const PixelBox& range); // both ranges at once, x first
int16_t LeftButtonDown();                 // -1 when the button bits are exactly 1
int16_t RightButtonDown();                // -1 when the button bits are exactly 2
void WaitLeftRelease();
