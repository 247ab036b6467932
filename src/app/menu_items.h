#pragma once
// The main menu's six items, one row each: the text row the item stands on, its text (or the
// function that makes it from a setting) and what choosing it does. The menu draws, marks and
// hit-tests its items from these rows; the main loop carries out the chosen row's action.
#include "app/program_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The items in the order the menu shows them; an item's value is its index.
enum class MenuItem : int16_t { kStart, kPort, kDmm, kLoad, kTimePerPage, kQuit };

struct MenuRow {
    MenuItem item;
    int16_t textRow;       // the item's text in column 32 of this row, its marker in column 30
    std::string_view text; // the item's fixed text, or empty when makeText makes it
    std::string (*makeText)(const Settings& settings, int16_t timePerPage);
    // Carries the item out; true when the user confirmed Quit.
    bool (*action)(Settings& settings, SampleBuffer& samples);
    int16_t redrawAfter; // the next menu's redrawMenu: 1 the whole screen, 0 the texts only
};

extern const std::array<MenuRow, 6> kMenuRows;

// The text the item shows with these settings.
std::string MenuText(const MenuRow& row, const Settings& settings, int16_t timePerPage);

// The chosen item carried out; sets what the next menu draws. True when the user confirmed Quit.
bool CarryOut(MenuItem item, Settings& settings, SampleBuffer& samples);
