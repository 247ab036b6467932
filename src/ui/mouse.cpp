// Mouse services: thin wrappers over the mouse driver's functions 0, 1, 2, 3, 4, 7 and 8.
// The driver keeps the pointer's position, visibility and limits; nothing is kept here.
#include "ui/mouse.h"

#include "platform/machine.h"
#include "platform/surface.h"

// The driver's one entry (INT 33h): a is the function number on the way in and its first
// result on the way out, b, c and d its parameters and further results. The platform's driver
// stand-in is the only driver, so no interrupt number is passed.
int16_t CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
    platform::CallMouseDriver(a, b, c, d);
    return a;
}

int16_t InitMouse() {
    int16_t a = 0, b = 0, c = 0, d = 0; // 0: reset; a = -1 when a driver answers
    return CallMouseDriver(a, b, c, d);
}

void ShowMouseCursor(int16_t on) {
    int16_t a = on != 0 ? 1 : 2, b = 0, c = 0, d = 0; // 1: show, 2: hide
    CallMouseDriver(a, b, c, d);
}

void GetMouseState(int16_t& x, int16_t& y, int16_t& buttons) {
    int16_t a = 3, b = 0, c = 0, d = 0; // 3: buttons in b, position in c, d
    CallMouseDriver(a, b, c, d);
    buttons = b;
    x = c;
    y = d;
}

void SetMousePosition(int16_t x, int16_t y) {
    int16_t a = 4, b = 0, c = x, d = y; // 4: set position
    CallMouseDriver(a, b, c, d);
}

void SetMouseXRange(int16_t minX, int16_t maxX) {
    int16_t a = 7, b = 0, c = minX, d = maxX; // 7: horizontal limits
    CallMouseDriver(a, b, c, d);
}

void SetMouseYRange(int16_t minY, int16_t maxY) {
    int16_t a = 8, b = 0, c = minY, d = maxY; // 8: vertical limits
    CallMouseDriver(a, b, c, d);
}

void ConfineMouse(const PixelBox& range) {
    SetMouseXRange(range.left, range.right);
    SetMouseYRange(range.top, range.bottom);
}

// Bit 0 alone: the left button and no other is held.
int16_t LeftButtonDown() {
    int16_t x, y, buttons;
    GetMouseState(x, y, buttons);
    return buttons == 1 ? -1 : 0;
}

// Bit 1 alone: the right button and no other is held.
int16_t RightButtonDown() {
    int16_t x, y, buttons;
    GetMouseState(x, y, buttons);
    return buttons == 2 ? -1 : 0;
}

// The pointer is frozen where it is until the left button is let go; then it may reach the
// whole screen again, whatever limits the caller had set.
void WaitLeftRelease() {
    int16_t x, y, buttons;
    GetMouseState(x, y, buttons);
    SetMouseXRange(x, x);
    SetMouseYRange(y, y);
    while (LeftButtonDown() != 0) {
    }
    SetMouseXRange(0, platform::kScreenWidth - 1);
    SetMouseYRange(0, platform::kScreenHeight - 1);
}
