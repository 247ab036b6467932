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
double ParseNumber(std::string_view text);
int16_t RoundToInt(double value); // nearest, ties to even; raises 6 outside 16 bits
float FloorToInt(float value);
double FloorToInt(double value);
