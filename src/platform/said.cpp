/*
 * Makes outside text fit for standard error by cutting and escaping it, and caps how many problem
 * lines are printed.
 */
#include "platform/said.h"

#include <cstdio>
#include <iostream>

namespace platform {

std::string EchoedInput(std::string_view input) {
    size_t length = input.size();
    const bool cut = length > kEchoedCharacters;
    if (cut) {
        // The limit counts input bytes, before escaping: a two-byte character at bytes 199 and 200
        // is dropped whole, leaving 199.
        length = kEchoedCharacters;
        // Back to the start of a UTF-8 character: its continuation bytes are 10xxxxxx.
        while (length > 0 && (static_cast<unsigned char>(input[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string shown;
    shown.reserve(length + 8);
    for (char c : input.substr(0, length)) {
        // Unsigned, since where char is signed UTF-8 bytes would be negative and get escaped as
        // controls.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    if (cut) shown += "...";
    return shown;
}

void SayProblems(const std::vector<std::string>& problems, const std::string& source) {
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        std::cerr << problems[i] << '\n';
    // With 12 problems, ten are printed and this line says 2 more.
    if (problems.size() > kProblemsShown)
        std::cerr << "tracelog: " << source << ": " << problems.size() - kProblemsShown
                  << " more problems\n";
}

} // namespace platform
