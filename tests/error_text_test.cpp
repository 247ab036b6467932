// The message the error box shows for each failure code.
#include "runtime/error_text.h"

#include <gtest/gtest.h>

// Checks ErrorMessageText on its own, with no screen or trap, by comparing its whole result with a
// table of codes.
TEST(ErrorText, EachCodeNamesItsProblem) {
    struct Case {
        // The flag changes the text of 53 alone here: 1 gives the config file message, 0 the
        // general one, while 76 reads the same with either.
        int16_t code, readingSettings;
        // A code without wording of its own is expected as its number with a leading space, so 62
        // gives " 62".
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {68, 0, "Cannot open COM-port!"},   {64, 0, "Cannot open COM-port!"},
        {61, 0, "Disk full!"},
        {53, 1, "Cannot read config file!"}, {53, 0, "File does not exist!"},
        {70, 1, "Disk is writeprotected!"},
        {6,  0, "Internal error!"},          {5,  0, "Internal error!"},
        {71, 0, "Drive not ready!"},
        {7,  0, "Not enough memory!"},
        {24, 0, "Meter does not answer!"},
        {76, 0, "Working folder is gone!"}, {76, 1, "Working folder is gone!"},
        {62, 0, " 62"},                      {57, 1, " 57"},   {11, 0, " 11"},
        {69, 0, " 69"}, // the receive buffer overflowed
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ErrorMessageText(c.code, c.readingSettings), c.message)
            << "code " << c.code << ", reading settings " << c.readingSettings;
}
