// Saving one recording after another in one run: numbered files and the count that names
// them, then a full folder of 25 where a save asks which file to overwrite, and the ways out
// of that question that save nothing.
#include "journeys/journey.h"

namespace {

using namespace journey;

// From the menu with Start marked: OK to the reminder, five seconds of the simulated meter,
// Esc, OK to "Measurement stoped.", Esc and Yes in the viewer: "Save measurement ?" is open.
const std::string kRecordAndView = R"(
key Enter
wait 0.3
key Enter
wait 5
key Esc
wait 1
key Enter
wait 1
key Esc
wait 0.3
key Enter
wait 0.3
)";

// Yes to "Save measurement ?" with the description that follows, then back to the menu.
std::string SaveAs(const std::string& description) {
    return "key Enter\nwait 0.3\ntype " + description + "\nkey Enter\nwait 2\n";
}

TEST(SavesJourney, ThreeSavesInARowAreNumberedAndCounted) {
    Journey j = MakeJourney("three-saves");
    // The title box and the first run's report, then three recordings saved one after another,
    // the second of them loaded back.
    const std::string script = "key Enter\nwait 0.3\nkey Enter\nwait 0.3\n" + kRecordAndView +
                               SaveAs("first") + kRecordAndView + SaveAs("second") +
                               kRecordAndView + SaveAs("third") + R"(
snap menu.png
)" + kToPicker + R"(
snap picker.png
key Down
key Enter
wait 1
snap loaded.png
key Esc
wait 0.3
key Enter
wait 0.5
key Up
key Up
key Up
)" + kQuitYes;
    Play(j, script, {"--com1", "sim"});

    const char* descriptions[] = {"first", "second", "third"};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Measurement m = ParseMeasurement(j.File("M" + std::to_string(n) + ".SAV"));
        EXPECT_EQ(m.description, descriptions[n - 1]);
        EXPECT_GT(m.sampleEnd, 2) << "a few seconds of samples";
    }
    EXPECT_FALSE(j.Has("M4.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(3));

    EXPECT_TRUE(IsMenu(j.Snap("menu")));
    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.") << screen_test::ScreenDump(picker);
    for (int n = 1; n <= 3; ++n) {
        const std::string entry = descriptions[n - 1];
        EXPECT_EQ(CellsText(picker, n + 2, 11, 10 + int(entry.size()) + 1), entry + " ");
    }
    EXPECT_EQ(CellsText(picker, 6, 11, 16), "      ");
    platform::Surface loaded = j.Snap("loaded");
    ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
    EXPECT_EQ(CellsText(loaded, 29, 6, 12), "second ");
}

// Files 1 to 23 seeded as small hand-made files; the run saves 24 and 25, then meets a full
// folder three times: Cancel in the question (by mouse), Esc in the picker, and a file picked
// by a click to be replaced.
TEST(SavesJourney, FullFolderAsksWhichFileToOverwrite) {
    Journey j = MakeJourney("full-folder");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(23));
    for (int n = 1; n <= 23; ++n)
        run_program::WriteFile(j.dir + "/M" + std::to_string(n) + ".SAV",
                               SmallMeasurement("seeded " + std::to_string(n)));
    const std::string script = "key Enter\nwait 0.3\n" + kRecordAndView + SaveAs("the 24th") +
                               kRecordAndView + SaveAs("the 25th") + kRecordAndView + R"(
# "Save measurement ?" Yes, then Cancel in "Select file to overwrite!" with the mouse.
key Enter
wait 0.3
snap overwrite.png
click 400 247
wait 1
snap after-cancel.png
)" + kRecordAndView + R"(
key Enter
wait 0.3
key Enter
wait 0.5
snap picker.png
key Esc
wait 1
snap after-esc.png
)" + kRecordAndView + R"(
key Enter
wait 0.3
key Enter
wait 0.5
# Entry 24 stands on row 26: pixel rows 400 to 415.
click 200 405
wait 0.5
snap prompt.png
type replaced
key Enter
wait 2
snap replaced.png
)" + kQuitYes;
    Play(j, script, {"--com1", "sim"});

    EXPECT_EQ(BoxText(j.Snap("overwrite")), "Select file to overwrite!");
    EXPECT_TRUE(IsMenu(j.Snap("after-cancel")));
    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.") << screen_test::ScreenDump(picker);
    EXPECT_EQ(CellsText(picker, 3, 9, 20), "\xFE seeded 1  ");
    EXPECT_EQ(CellsText(picker, 25, 11, 19), "seeded 23");
    EXPECT_EQ(CellsText(picker, 26, 11, 18), "the 24th");
    EXPECT_EQ(CellsText(picker, 27, 11, 18), "the 25th");
    EXPECT_TRUE(IsMenu(j.Snap("after-esc")));
    platform::Surface prompt = j.Snap("prompt");
    EXPECT_EQ(CellsText(prompt, 29, 1, 26), "Enter a short description:")
        << screen_test::ScreenDump(prompt);
    EXPECT_EQ(CellsText(prompt, 1, 11, 15), "Page:") << "asked over an empty scope frame";
    EXPECT_EQ(TraceY(prompt, 100), -1);
    EXPECT_TRUE(IsMenu(j.Snap("replaced")));

    // Nothing of the two cancelled saves; the picked file replaced, the others as they were.
    EXPECT_EQ(ParseMeasurement(j.File("M24.SAV")).description, "replaced");
    EXPECT_EQ(ParseMeasurement(j.File("M25.SAV")).description, "the 25th");
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(j.File("M" + std::to_string(n) + ".SAV"),
                  SmallMeasurement("seeded " + std::to_string(n)))
            << n;
    EXPECT_FALSE(j.Has("M26.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(25));
    std::vector<std::string> names = ListAll(j.dir);
    // The folder's lock, and the journal of the last recording not saved, set aside.
    EXPECT_EQ(names.size(), 28u) << "25 measurements and the settings, nothing else";
    EXPECT_TRUE(j.Has(".tracelog.lock"));
    EXPECT_TRUE(j.Has(".tracelog-journal.declined"));
}

} // namespace
