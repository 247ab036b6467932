#pragma once
// The fixed parts of the scope screen: graticule, header, Cancel button, page buttons.
#include <cstdint>

void DrawScopeFrame(int16_t timePerPage);
void DrawPageButtons();
