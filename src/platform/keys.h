#pragma once
// The keys as the keyboard hands them out (PollKey, ReadKey): one character, or for a key with
// no character NUL and the key's scan code, as the PC BIOS gives them. The one place that spells
// them; the script's key names and the window's key table are written with these names.
#include <cstdint>
#include <string_view>

namespace platform::keys {

// NUL and a scan code; the template takes exactly those two characters.
constexpr std::string_view Extended(const char (&nulAndScan)[3]) {
    return {nulAndScan, 2};
}

// The scan code of an extended key, for a switch over key[1].
constexpr uint8_t ScanOf(std::string_view extendedKey) {
    return static_cast<uint8_t>(extendedKey[1]);
}

// clang-format off
// Characters.
constexpr std::string_view kEnter         = "\r";
constexpr std::string_view kCtrlEnter     = "\n";
constexpr std::string_view kEsc           = "\x1B";
constexpr std::string_view kTab           = "\t";
constexpr std::string_view kBackspace     = "\b";
constexpr std::string_view kCtrlBackspace = "\x7F";
constexpr std::string_view kSpace         = " ";
constexpr std::string_view kPlus          = "+";
constexpr std::string_view kMinus         = "-";

// NUL and a scan code (the scan code in decimal at the end of the line).
constexpr std::string_view kShiftTab  = Extended("\0\x0F"); //  15
constexpr std::string_view kCtrlTab   = Extended("\0\x94"); // 148
constexpr std::string_view kUp        = Extended("\0\x48"); //  72
constexpr std::string_view kDown      = Extended("\0\x50"); //  80
constexpr std::string_view kLeft      = Extended("\0\x4B"); //  75
constexpr std::string_view kRight     = Extended("\0\x4D"); //  77
constexpr std::string_view kHome      = Extended("\0\x47"); //  71
constexpr std::string_view kEnd       = Extended("\0\x4F"); //  79
constexpr std::string_view kPgUp      = Extended("\0\x49"); //  73
constexpr std::string_view kPgDn      = Extended("\0\x51"); //  81
constexpr std::string_view kIns       = Extended("\0\x52"); //  82
constexpr std::string_view kDel       = Extended("\0\x53"); //  83
constexpr std::string_view kCtrlUp    = Extended("\0\x8D"); // 141
constexpr std::string_view kCtrlDown  = Extended("\0\x91"); // 145
constexpr std::string_view kCtrlLeft  = Extended("\0\x73"); // 115
constexpr std::string_view kCtrlRight = Extended("\0\x74"); // 116
constexpr std::string_view kCtrlHome  = Extended("\0\x77"); // 119
constexpr std::string_view kCtrlEnd   = Extended("\0\x75"); // 117
constexpr std::string_view kCtrlPgUp  = Extended("\0\x84"); // 132
constexpr std::string_view kCtrlPgDn  = Extended("\0\x76"); // 118
constexpr std::string_view kCtrlIns   = Extended("\0\x92"); // 146
constexpr std::string_view kCtrlDel   = Extended("\0\x93"); // 147

constexpr std::string_view kF1        = Extended("\0\x3B"); //  59
constexpr std::string_view kF2        = Extended("\0\x3C"); //  60
constexpr std::string_view kF3        = Extended("\0\x3D"); //  61
constexpr std::string_view kF4        = Extended("\0\x3E"); //  62
constexpr std::string_view kF5        = Extended("\0\x3F"); //  63
constexpr std::string_view kF6        = Extended("\0\x40"); //  64
constexpr std::string_view kF7        = Extended("\0\x41"); //  65
constexpr std::string_view kF8        = Extended("\0\x42"); //  66
constexpr std::string_view kF9        = Extended("\0\x43"); //  67
constexpr std::string_view kF10       = Extended("\0\x44"); //  68
constexpr std::string_view kShiftF1   = Extended("\0\x54"); //  84
constexpr std::string_view kShiftF2   = Extended("\0\x55"); //  85
constexpr std::string_view kShiftF3   = Extended("\0\x56"); //  86
constexpr std::string_view kShiftF4   = Extended("\0\x57"); //  87
constexpr std::string_view kShiftF5   = Extended("\0\x58"); //  88
constexpr std::string_view kShiftF6   = Extended("\0\x59"); //  89
constexpr std::string_view kShiftF7   = Extended("\0\x5A"); //  90
constexpr std::string_view kShiftF8   = Extended("\0\x5B"); //  91
constexpr std::string_view kShiftF9   = Extended("\0\x5C"); //  92
constexpr std::string_view kShiftF10  = Extended("\0\x5D"); //  93
constexpr std::string_view kCtrlF1    = Extended("\0\x5E"); //  94
constexpr std::string_view kCtrlF2    = Extended("\0\x5F"); //  95
constexpr std::string_view kCtrlF3    = Extended("\0\x60"); //  96
constexpr std::string_view kCtrlF4    = Extended("\0\x61"); //  97
constexpr std::string_view kCtrlF5    = Extended("\0\x62"); //  98
constexpr std::string_view kCtrlF6    = Extended("\0\x63"); //  99
constexpr std::string_view kCtrlF7    = Extended("\0\x64"); // 100
constexpr std::string_view kCtrlF8    = Extended("\0\x65"); // 101
constexpr std::string_view kCtrlF9    = Extended("\0\x66"); // 102
constexpr std::string_view kCtrlF10   = Extended("\0\x67"); // 103

// No key: the window's close button (PushCloseRequest), queued in its place among the keys so
// that the screen it is pressed at takes it, and nothing after. No scan code of the keyboard is
// 255: no question takes it for an answer, only the menu, the live recording and the viewer
// take it up.
constexpr std::string_view kCloseRequest = Extended("\0\xFF"); // 255
// clang-format on

} // namespace platform::keys
