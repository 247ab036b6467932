#pragma once
// The fixed parts of the scope screen: graticule, header, Cancel button, page buttons.
#include <cstdint>
#include <string>

// The frame of a page of timePerPage seconds, its header naming the port (blank when empty).
void DrawScopeFrame(const std::string& portName, int16_t timePerPage);

// The seconds a stored page is drawn, zoomed and timed with: its own, unless they round to no
// minute at all (30 s and less, negative included, which only a damaged recording file
// carries); such a page is taken as one minute long.
int16_t ShownPageSeconds(int16_t timePerPage);
void DrawPageButtons();
