// Arbitrary bytes through the number reader and the item readers: no crash, no undefined
// behaviour, no read outside the text, every read moving forward or failing.
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void CheckNumberText(double value) {
    if (!std::isfinite(value)) __builtin_trap(); // the reader never gives these
    // The 16-digit text reads back within half a unit of its last digit.
    const double again = ParseNumber(NumberText(value));
    if (std::fabs(again - value) > std::fabs(value) * 1e-15 + 1e-307) __builtin_trap();
    try {
        PictureText("+####.###", value);
        PictureText("##", static_cast<float>(value));
    } catch (const RuntimeError&) {
        // a value beyond the single range has no "##" form
    }
}

void ReadAllItems(std::string_view bytes, uint8_t selector) {
    InputTextFile file;
    file.bytes = std::string(bytes);
    for (int read = 0;; ++read) {
        const size_t before = file.position;
        try {
            switch ((selector >> (2 * (read % 4))) & 3) {
            case 0:
                ReadIntegerItem(file);
                break;
            case 1:
                CheckNumberText(ReadDoubleItem(file));
                break;
            case 2:
                ReadTextItem(file);
                break;
            default:
                ReadWholeLine(file);
                break;
            }
            if (file.position <= before) __builtin_trap(); // a read that did not move
        } catch (const RuntimeError& error) {
            if (error.errorCode == 62) return;
            if (file.position < before) __builtin_trap();
            // a bad item: the program would stop here; go on past it to reach further bytes
            if (file.position == before) ++file.position;
        }
        if (file.position > file.bytes.size()) __builtin_trap();
        if (AtEndOfFile(file) != 0) {
            if (file.position < file.bytes.size() && file.bytes[file.position] != 26)
                __builtin_trap();
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        CheckNumberText(ParseNumber(text));
    } catch (const RuntimeError& error) {
        if (error.errorCode != 6 && error.errorCode != 13) __builtin_trap();
    }
    if (size > 0) ReadAllItems(text.substr(1), data[0]);
    return 0;
}
