// A newcomer's first day: a first run with the simulated meter, a recording browsed page by
// page, zoomed and read out with the cursor by keys and by dragging, saved with a description;
// then a second start that loads it back to the same page.
#include "journeys/journey.h"

namespace {

using namespace journey;

const std::string kFirstRun = R"(
# The title box, then the report of a first run without a settings file.
key Enter
wait 0.3
snap no-settings.png
key Enter
wait 0.3
snap menu.png
# Start, and OK to "Attention! Switch on your DMM!".
key Enter
wait 0.3
key Enter
# Seven minutes of the simulated meter: a page of six minutes and a bit of the next.
wait 420
snap recording.png
key Esc
wait 1
snap stopped.png
key Enter
wait 1
snap viewer.png
key Right
wait 0.3
snap next-page.png
key +
wait 0.3
snap zoomed-in.png
key -
wait 0.3
snap zoomed-out.png
key Ctrl+Right
wait 0.1
key Ctrl+Right
wait 0.1
key Ctrl+Right
wait 0.3
snap cursor-by-keys.png
# Dragging in the graticule: the cursor follows the pointer while the button is held, but
# not past the recording's end (x 132 on this page).
mouse 60 300
down left
wait 0.2
mouse 120 300
wait 0.2
snap dragging.png
mouse 200 120
wait 0.2
up left
wait 0.3
snap dragged.png
key Left
wait 0.3
snap first-page.png
key Esc
wait 0.3
snap leave.png
key Enter
wait 0.3
snap save.png
key Enter
wait 0.3
type Battery, 20 C
wait 0.3
snap description.png
key Enter
wait 3
snap saved.png
)" + kQuitYes;

const std::string kSecondRun = R"(
key Enter
wait 0.3
snap menu.png
)" + kToPicker + R"(
snap picker.png
key Enter
wait 1
snap loaded.png
key Esc
wait 0.3
key Enter
wait 0.5
snap back.png
)";

TEST(FirstRunJourney, RecordBrowseSaveQuitAndLoadBack) {
    Journey first = MakeJourney("first-run");
    Play(first, kFirstRun, {"--com1", "sim"});

    // What was saved tells where the pages end.
    ASSERT_TRUE(first.Has("M1.SAV"));
    const Measurement m = ParseMeasurement(first.File("M1.SAV"));
    EXPECT_EQ(m.description, "Battery, 20 C");
    ASSERT_GT(m.sampleEnd, 496) << "more than a page";
    ASSERT_LT(m.sampleEnd, 990) << "less than two pages";
    EXPECT_EQ(m.unitText, "V");
    EXPECT_EQ(m.timePerPage, 360);
    EXPECT_EQ(first.File("Tracelog.CFG"), SettingsFor(1));
    const int lastX = 40 + (m.sampleEnd - 1 - 495); // the last sample's column on page 2

    EXPECT_EQ(BoxText(first.Snap("no-settings")), "ERROR: Cannot read config file!");
    platform::Surface menu = first.Snap("menu");
    EXPECT_TRUE(IsMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_TRUE(RowHas(menu, 12, "Port: COM1"));
    EXPECT_TRUE(RowHas(menu, 18, "Time/page:  6min"));

    // Recording on its second page; the reply of the meter on the status row.
    platform::Surface recording = first.Snap("recording");
    EXPECT_EQ(PageNumber(recording), "2") << screen_test::ScreenDump(recording);
    EXPECT_EQ(CellsText(recording, 30, 1, 3), "DC ");
    EXPECT_NE(TraceY(recording, 41), -1);
    EXPECT_EQ(TraceY(recording, 300), -1) << "the new page is not yet filled";
    EXPECT_EQ(BoxText(first.Snap("stopped")), "Measurement stoped.");

    // The viewer: page 1 filled, the cursor at its left edge, the statistics, no description.
    platform::Surface viewer = first.Snap("viewer");
    ASSERT_TRUE(IsViewer(viewer)) << screen_test::ScreenDump(viewer);
    EXPECT_EQ(PageNumber(viewer), "1");
    EXPECT_EQ(CursorX(viewer), 40);
    EXPECT_EQ(CellsText(viewer, 28, 6, 9), "Min:");
    EXPECT_EQ(CellsText(viewer, 28, 30, 33), "Max:");
    EXPECT_EQ(CellsText(viewer, 28, 52, 53), "\xED:");
    EXPECT_EQ(CellsText(viewer, 29, 1, 79), std::string(79, ' '));
    for (int slot : {1, 100, 250, 494})
        EXPECT_EQ(Pixel(viewer, 40 + slot, PlotY(m, m.slots[slot])), kTrace) << "slot " << slot;

    // Next page: the rest of the recording, and nothing right of its last sample.
    platform::Surface next = first.Snap("next-page");
    EXPECT_EQ(PageNumber(next), "2");
    EXPECT_EQ(CursorX(next), 40);
    EXPECT_NEAR(ReadOutValue(next), m.slots[495] * 1000.0, 0.0005);
    EXPECT_EQ(Pixel(next, lastX, PlotY(m, m.slots[m.sampleEnd - 1])), kTrace);
    for (int x = lastX + 1; x <= 534; x += 7)
        EXPECT_EQ(TraceY(next, x), -1) << "x " << x;

    // Zoom 2: three minutes a page, the page starting at position 247.5 with two pixels a
    // step (ties to the even slot); zooming out again gives back the same page.
    platform::Surface zoomedIn = first.Snap("zoomed-in");
    EXPECT_EQ(CellsText(zoomedIn, 6, 70, 80), "Time: 3min ");
    EXPECT_EQ(PageNumber(zoomedIn), "2");
    EXPECT_EQ(CursorX(zoomedIn), -1) << "the cursor comes back with the next request";
    for (int i : {1, 2, 50, 247}) {
        const int slot = int(std::nearbyint(247.5 + i));
        EXPECT_EQ(Pixel(zoomedIn, 40 + 2 * i, PlotY(m, m.slots[slot])), kTrace) << "point " << i;
    }
    platform::Surface zoomedOut = first.Snap("zoomed-out");
    EXPECT_EQ(CellsText(zoomedOut, 6, 70, 80), "Time: 6min ");
    EXPECT_TRUE(SameIn(next, zoomedOut, 41, 0, 639, 399)) << "page 2 as it was";

    // The cursor three steps right by keys, then dragged to x 120 and held there when the
    // pointer went past the recording's end.
    platform::Surface byKeys = first.Snap("cursor-by-keys");
    EXPECT_EQ(CursorX(byKeys), 43);
    EXPECT_NEAR(ReadOutValue(byKeys), m.slots[495 + 3] * 1000.0, 0.0005);
    platform::Surface dragging = first.Snap("dragging");
    EXPECT_EQ(CursorX(dragging), 120);
    EXPECT_NEAR(ReadOutValue(dragging), m.slots[495 + 80] * 1000.0, 0.0005);
    EXPECT_NE(Pixel(dragging, 43, 30), kCursor) << "the old cursor line is gone";
    platform::Surface dragged = first.Snap("dragged");
    EXPECT_EQ(CursorX(dragged), 120);
    EXPECT_EQ(CellsText(dragged, 26, 30, 40), CellsText(dragging, 26, 30, 40));

    platform::Surface firstPage = first.Snap("first-page");
    EXPECT_EQ(PageNumber(firstPage), "1");
    EXPECT_TRUE(SameIn(viewer, firstPage, 41, 0, 639, 399)) << "page 1 as it was";
    EXPECT_EQ(BoxText(first.Snap("leave")), "Do you really want to leave this screen?");
    EXPECT_EQ(BoxText(first.Snap("save")), "Save measurement ?");
    platform::Surface description = first.Snap("description");
    EXPECT_EQ(CellsText(description, 29, 1, 39), "Enter a short description:Battery, 20 C");
    EXPECT_EQ(screen_test::CellColour(description, 29, 30), 14);
    EXPECT_TRUE(IsMenu(first.Snap("saved")));

    // The second start: no report, the file in the picker, and the same first page with its
    // description.
    Journey second = first;
    Play(second, kSecondRun);
    platform::Surface menuAgain = second.Snap("menu");
    EXPECT_TRUE(IsMenu(menuAgain)) << screen_test::ScreenDump(menuAgain);
    platform::Surface picker = second.Snap("picker");
    EXPECT_EQ(CellsText(picker, 3, 9, 25), "\xFE Battery, 20 C  ")
        << screen_test::ScreenDump(picker);
    EXPECT_EQ(CellsText(picker, 4, 11, 20), std::string(10, ' ')) << "one file listed";
    platform::Surface loaded = second.Snap("loaded");
    ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
    EXPECT_TRUE(SameIn(viewer, loaded, 0, 0, 639, 431)) << "the page as it was recorded";
    EXPECT_EQ(RowText(loaded, 28), RowText(viewer, 28)) << "the same statistics";
    EXPECT_EQ(CellsText(loaded, 29, 1, 20), "     Battery, 20 C  ");
    platform::Surface back = second.Snap("back");
    EXPECT_TRUE(IsMenu(back));
    EXPECT_EQ(CellsText(back, 16, 30, 30), "\xFE") << "the marker stays on Load";
    EXPECT_EQ(second.File("Tracelog.CFG"), SettingsFor(1));
}

} // namespace
