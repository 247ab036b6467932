// first_run.script: the recording it saves tells where the pages end, so the trace, the cursor
// and the read-outs are checked against the saved file; the screens that must look alike
// (a page zoomed out again, the page loaded back) are compared pixel for pixel.
#include "support/golden.h"

#include <cmath>

namespace {

using namespace scripted;
using namespace screen_test;

} // namespace

JOURNEY(first_run) {
    Journey first = MakeJourney("first-run");
    golden::PlayPart(journey, first, "", {"--com1", "sim"});

    ASSERT_TRUE(first.Has("M1.SAV"));
    const Measurement m = ParseMeasurement(first.File("M1.SAV"));
    EXPECT_EQ(m.description, "Battery, 20 C");
    ASSERT_GT(m.sampleEnd, 496) << "more than a page";
    ASSERT_LT(m.sampleEnd, 990) << "less than two pages";
    EXPECT_EQ(m.unitText, "V");
    EXPECT_EQ(m.timePerPage, 360);
    EXPECT_EQ(first.File("Tracelog.CFG"), SettingsFor(1));
    const int lastX = 40 + (m.sampleEnd - 1 - 495); // the last sample's column on page 2

    // Recording on its second page.
    const platform::Surface recording = first.Snap("recording");
    EXPECT_NE(TraceY(recording, 41), -1);
    EXPECT_EQ(TraceY(recording, 300), -1) << "the new page is not yet filled";

    // The viewer: page 1 filled from the file, the cursor at its left edge.
    const platform::Surface viewer = first.Snap("viewer");
    EXPECT_EQ(CursorX(viewer), 40);
    for (int slot : {1, 100, 250, 494})
        EXPECT_EQ(Pixel(viewer, 40 + slot, PlotY(m, m.slots[slot])), kTrace) << "slot " << slot;

    // Next page: the rest of the recording, and nothing right of its last sample.
    const platform::Surface next = first.Snap("next-page");
    EXPECT_EQ(CursorX(next), 40);
    EXPECT_NEAR(ReadOutValue(next), m.slots[495] * 1000.0, 0.0005);
    EXPECT_EQ(Pixel(next, lastX, PlotY(m, m.slots[m.sampleEnd - 1])), kTrace);
    for (int x = lastX + 1; x <= 534; x += 7)
        EXPECT_EQ(TraceY(next, x), -1) << "x " << x;

    // Zoom 2: three minutes a page, the page starting at position 247.5 with two pixels a
    // step (ties to the even slot); zooming out again gives back the same page.
    const platform::Surface zoomedIn = first.Snap("zoomed-in");
    EXPECT_EQ(CursorX(zoomedIn), -1) << "the cursor comes back with the next request";
    for (int i : {1, 2, 50, 247}) {
        const int slot = int(std::nearbyint(247.5 + i));
        EXPECT_EQ(Pixel(zoomedIn, 40 + 2 * i, PlotY(m, m.slots[slot])), kTrace) << "point " << i;
    }
    // The cursor's time goes with its read-out, which the zoom's redraw cleared.
    const platform::Surface zoomedOut = first.Snap("zoomed-out");
    EXPECT_TRUE(SameIn(next, zoomedOut, 41, 0, 551, 399)) << "page 2 as it was";
    EXPECT_TRUE(SameIn(next, zoomedOut, 552, 0, 639, 191)) << "the start's time as it was";
    EXPECT_TRUE(RowHas(next, 13, "12:")) << "the cursor's time";
    EXPECT_FALSE(RowHas(zoomedOut, 13, ":"));

    // The cursor three steps right by keys, then dragged to x 120 and held there when the
    // pointer went past the recording's end.
    const platform::Surface byKeys = first.Snap("cursor-by-keys");
    EXPECT_EQ(CursorX(byKeys), 43);
    EXPECT_NEAR(ReadOutValue(byKeys), m.slots[495 + 3] * 1000.0, 0.0005);
    const platform::Surface dragging = first.Snap("dragging");
    EXPECT_EQ(CursorX(dragging), 120);
    EXPECT_NEAR(ReadOutValue(dragging), m.slots[495 + 80] * 1000.0, 0.0005);
    EXPECT_EQ(CursorX(first.Snap("dragged")), 120);

    EXPECT_TRUE(SameIn(viewer, first.Snap("first-page"), 41, 0, 639, 399)) << "page 1 as it was";
    EXPECT_EQ(CellColour(first.Snap("description"), 29, 30), 14);

    // The second start: the same first page, now with its description.
    golden::PlayPart(journey, first, "again");
    EXPECT_TRUE(SameIn(viewer, first.Snap("loaded"), 0, 0, 639, 431))
        << "the page as it was recorded";
    EXPECT_EQ(first.File("Tracelog.CFG"), SettingsFor(1));
}
