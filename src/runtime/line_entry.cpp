// The prompted line entry with its editing keys, and the key read that never waits.
#include "runtime/screen.h"

#include "platform/keys.h"
#include "platform/machine.h"
#include "runtime/runtime_state.h"
#include "runtime/text_cells.h"

#include <string>
#include <vector>

using namespace text_cells;

std::string ReadKey() {
    std::string key;
    if (!platform::PollKey(key)) key.clear();
    return key;
}

namespace {

namespace keys = platform::keys;
using keys::ScanOf;

constexpr size_t kMaxEntry = 255;
constexpr uint8_t kFullBlock = 219, kLowerHalfBlock = 220;

bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the entry lies on the text layer. The entry fills the cells after the prompt row by
// row; each row it reaches is a segment, and a line end from row 29 or 30 scrolls rows 1-29
// (so the rows of earlier segments move up).
struct EntryLayout {
    std::vector<int> segmentRow; // the row of each segment; below 1 once scrolled away
    int startColumn = 1;         // column of segment 0; 81 when the prompt filled its row

    int SegmentCells(size_t segment) const {
        return segment == 0 ? kTextColumns + 1 - startColumn : kTextColumns;
    }

    // Entry position k lies on a row the entry has reached.
    bool Reached(size_t k) const {
        size_t cells = 0;
        for (size_t segment = 0; segment < segmentRow.size(); ++segment)
            cells += static_cast<size_t>(SegmentCells(segment));
        return k < cells;
    }

    // The cell of entry position k, making line ends (and scrolling) when k lies past the rows
    // reached so far.
    void CellOf(size_t k, int& row, int& column) {
        size_t segment = 0;
        size_t first = 0; // entry position of the segment's first cell
        while (k >= first + static_cast<size_t>(SegmentCells(segment))) {
            first += static_cast<size_t>(SegmentCells(segment));
            ++segment;
            if (segment == segmentRow.size()) {
                const int previous = segmentRow.back();
                if (previous >= kScrollRows) {
                    ScrollTextRows();
                    for (int& r : segmentRow)
                        if (r <= kScrollRows) --r;
                    segmentRow.push_back(kScrollRows);
                } else {
                    segmentRow.push_back(previous + 1);
                }
            }
        }
        row = segmentRow[segment];
        column = (segment == 0 ? startColumn : 1) + static_cast<int>(k - first);
    }
};

struct Entry {
    std::string text;
    size_t position = 0;
    bool insertMode = false;
    size_t shown = 0; // cells that show characters of the entry
    EntryLayout layout;
    bool markShown = false;
    size_t markPosition = 0;
    uint8_t markGlyph = kFullBlock;
};

// The mark alone makes no line end: at the place after column 80 of the last row reached (a
// text that fills the row exactly) it is not shown, so such a text does not scroll the screen.
void ToggleMark(Entry& e) {
    if (!e.layout.Reached(e.markPosition)) return;
    int row, column;
    e.layout.CellOf(e.markPosition, row, column);
    XorCell(row, column, e.markGlyph);
}

void HideMark(Entry& e) {
    if (!e.markShown) return;
    ToggleMark(e);
    e.markShown = false;
}

void ShowEntry(Entry& e) {
    HideMark(e);
    const size_t cells = std::max(e.shown, e.text.size());
    for (size_t k = 0; k < cells; ++k) {
        int row, column;
        e.layout.CellOf(k, row, column);
        if (row >= 1)
            PaintCell(row, column, k < e.text.size() ? static_cast<uint8_t>(e.text[k]) : ' ');
    }
    e.shown = e.text.size();
    e.markPosition = e.position;
    e.markGlyph = e.insertMode ? kLowerHalfBlock : kFullBlock;
    ToggleMark(e);
    e.markShown = true;
}

// A character entered at the position: replacing (overwrite) or pushing the rest (insert).
void EnterCharacter(Entry& e, char c) {
    const bool grows = e.insertMode || e.position == e.text.size();
    if (grows && e.text.size() >= kMaxEntry) {
        platform::Beep();
        return;
    }
    if (grows)
        e.text.insert(e.position, 1, c);
    else
        e.text[e.position] = c;
    ++e.position;
}

// One extended key (NUL + scan code). Returns false when the key has no function here.
bool ExtendedKey(Entry& e, uint8_t scan) {
    switch (scan) {
    case ScanOf(keys::kLeft):
        e.insertMode = false;
        if (e.position > 0) --e.position;
        return true;
    case ScanOf(keys::kRight):
        e.insertMode = false;
        if (e.position < e.text.size())
            ++e.position;
        else
            EnterCharacter(e, ' '); // Right at the end enters a space
        return true;
    case ScanOf(keys::kHome):
        e.insertMode = false;
        e.position = 0;
        return true;
    case ScanOf(keys::kEnd):
        e.insertMode = false;
        e.position = e.text.size();
        return true;
    case ScanOf(keys::kCtrlLeft): // to the start of the previous word
        e.insertMode = false;
        while (e.position > 0 && !IsWordCharacter(e.text[e.position - 1]))
            --e.position;
        while (e.position > 0 && IsWordCharacter(e.text[e.position - 1]))
            --e.position;
        return true;
    case ScanOf(keys::kCtrlRight): // to the start of the next word
        e.insertMode = false;
        while (e.position < e.text.size() && IsWordCharacter(e.text[e.position]))
            ++e.position;
        while (e.position < e.text.size() && !IsWordCharacter(e.text[e.position]))
            ++e.position;
        return true;
    case ScanOf(keys::kCtrlEnd):
        e.insertMode = false;
        e.text.erase(e.position);
        return true;
    case ScanOf(keys::kDel):
        if (e.position < e.text.size()) e.text.erase(e.position, 1);
        return true;
    case ScanOf(keys::kIns):
        e.insertMode = !e.insertMode;
        return true;
    default:
        return scan >= ScanOf(keys::kF1) && scan <= ScanOf(keys::kF10); // ignored without the beep
    }
}

} // namespace

std::string InputLine(std::string_view prompt) {
    PrintText(prompt);
    Entry e;
    e.layout.segmentRow.push_back(gRuntime.screen.cursorRow);
    e.layout.startColumn = gRuntime.screen.cursorColumn;
    ShowEntry(e);
    for (;;) {
        const std::string key = ReadKey();
        if (key.empty()) continue;                // an idle poll lets the platform wait
        if (key == keys::kCloseRequest) continue; // the close button: not for the description
        if (key.size() == 2 && key[0] == '\0') {  // NUL and a scan code
            if (!ExtendedKey(e, ScanOf(key))) platform::Beep();
        } else if (key.size() == 1) {
            switch (key[0]) {
            case keys::kEnter[0]: { // the cursor stays at the cell of the position, no line end
                e.insertMode = false;
                HideMark(e);
                int row = e.layout.segmentRow.back(), column = kTextColumns + 1;
                if (e.layout.Reached(e.position)) e.layout.CellOf(e.position, row, column);
                gRuntime.screen.cursorRow = static_cast<int16_t>(std::max(row, 1));
                gRuntime.screen.cursorColumn = static_cast<int16_t>(column);
                return e.text;
            }
            case keys::kBackspace[0]: // at the start it deletes the character at the position
                if (e.position > 0) {
                    --e.position;
                    e.text.erase(e.position, 1);
                } else if (!e.text.empty()) {
                    e.text.erase(0, 1);
                }
                break;
            case keys::kEsc[0]:
                e.insertMode = false;
                e.text.clear();
                e.position = 0;
                break;
            case keys::kTab[0]: // spaces up to the next position that is a multiple of 8
                do {
                    const size_t before = e.position;
                    EnterCharacter(e, ' ');
                    if (e.position == before) break; // the text is full
                } while (e.position % 8 != 0);
                break;
            default:
                EnterCharacter(e, key[0]);
                break;
            }
        } else {
            platform::Beep();
        }
        ShowEntry(e);
    }
}
