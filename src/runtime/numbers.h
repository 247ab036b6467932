#pragma once
// The exact text forms of numbers: shown on the screen, written into files and read back.
// Files written by the DOS-era program read back here and the other way round, so every
// character matters.
#include <cstdint>
#include <string>
#include <string_view>

std::string NumberText(int16_t value);
std::string NumberText(float value);
std::string NumberText(double value);
std::string TrimmedNumberText(int16_t value); // without the leading space
std::string PrintedNumber(int16_t value);     // NumberText + one space
std::string PrintedNumber(float value);
std::string PrintedNumber(double value);
std::string PictureText(std::string_view picture, double value); // "+####.###"
std::string PictureText(std::string_view picture, float value);  // "##"
// A reading with `places` digits after the point, in the 9 characters of "+####.###" (right-
// aligned): that picture itself for up to three places; more places as far as 7 significant
// digits go ("+1.2345", "+0.22000"), so that no digit the meter showed is rounded away.
std::string ReadingText(double value, int places);
double ParseNumber(std::string_view text);
int16_t RoundToInt(double value); // nearest, ties to even; raises 6 outside 16 bits
float FloorToInt(float value);
double FloorToInt(double value);
