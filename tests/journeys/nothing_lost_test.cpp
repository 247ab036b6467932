// Recordings that must not get lost: a run that ends without Quit, a save that fails and is
// tried again, a full set of files with one deleted, settings counts that make no sense, things
// that are no files in the place of the program's files, and a settings file that cannot be
// written at Quit. Each journey is checked on the folder's files and on the screens.
#include "support/scripted_run.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using namespace screen_test;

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

// The title box of a folder that has its settings.
const std::string kTitle = "key Enter\nwait 0.3\n";

// Yes to "Save measurement ?" with the description that follows, then back to the menu.
std::string SaveAs(const std::string& description) {
    return "key Enter\nwait 0.3\ntype " + description + "\nkey Enter\nwait 2\n";
}

// Load from the menu with Start marked, a snapshot of the picker, Esc back to the menu (the
// marker stays on Load) and up to Start again.
std::string PickerSnap(const std::string& name) {
    return ToPicker() + "snap " + name + ".png\nkey Esc\nwait 0.5\nkey Up\nkey Up\nkey Up\n";
}

std::string MeasurementName(int n) {
    return "M" + std::to_string(n) + ".SAV";
}

void SeedFiles(const Journey& j, int count) {
    for (int n = 1; n <= count; ++n)
        run_program::WriteFile(j.dir + "/" + MeasurementName(n),
                               SmallMeasurement("seeded " + std::to_string(n)));
}

// The picker's entry n (row n + 2, from column 11), 20 columns of it.
std::string Entry(const platform::Surface& picker, int n) {
    return CellsText(picker, n + 2, 11, 30);
}

std::string Padded(const std::string& text) {
    return text + std::string(20 - text.size(), ' ');
}

// A run that is killed when it takes longer than a few seconds of real time, so that a program
// that waits on a FIFO or reads a device endlessly fails its test instead of holding the suite.
run_program::RunOptions GuardedRun(bool& overran) {
    run_program::RunOptions options;
    options.whileRunning = [&overran](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        siginfo_t info{};
        for (;;) {
            info = {};
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;
            if (std::chrono::steady_clock::now() > deadline) {
                overran = true;
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    return options;
}

// A save, and then the program ends without Quit (its script is used up, as a closed terminal
// or a kill would end it). The next run knows the file: Load lists it, the next save writes M2.
// A third run whose settings file went stale finds both files in the folder all the same.
TEST(NothingLostJourney, ASaveIsKnownToTheNextRunWithoutAQuit) {
    Journey j = MakeJourney("no-quit");
    Play(j,
         "key Enter\nwait 0.3\nkey Enter\nwait 0.3\n" + kRecordAndView + SaveAs("first") +
             "snap saved.png\n",
         {"--com1", "sim"});
    EXPECT_TRUE(IsMenu(j.Snap("saved")));
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "first");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(1)) << "written right after the save";

    Play(j, kTitle + PickerSnap("picker") + kRecordAndView + SaveAs("second"), {"--com1", "sim"});
    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.") << screen_test::ScreenDump(picker);
    EXPECT_EQ(Entry(picker, 1), Padded("first"));
    EXPECT_EQ(Entry(picker, 2), Padded(""));
    EXPECT_EQ(ParseMeasurement(j.File("M2.SAV")).description, "second");
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "first");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(2));

    // A settings file from before both saves.
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(0));
    Play(j, kTitle + PickerSnap("stale") + kRecordAndView + SaveAs("third"), {"--com1", "sim"});
    platform::Surface stale = j.Snap("stale");
    EXPECT_EQ(Entry(stale, 1), Padded("first")) << screen_test::ScreenDump(stale);
    EXPECT_EQ(Entry(stale, 2), Padded("second"));
    EXPECT_EQ(ParseMeasurement(j.File("M3.SAV")).description, "third");
    EXPECT_EQ(ParseMeasurement(j.File("M2.SAV")).description, "second");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(3));
}

// "The next number" never replaces what is there by that name, in any letter case and of any
// kind; the save goes to the next free number and holes below the count stay holes.
TEST(NothingLostJourney, TheNextNumberSkipsEveryNameThatIsTaken) {
    Journey j = MakeJourney("taken");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
    // M1.SAV is missing (a hole); M2 to M5 are taken in four ways.
    fs::create_directory(j.dir + "/M2.SAV");
    run_program::WriteFile(j.dir + "/m3.sav", SmallMeasurement("from DOS"));
    ASSERT_EQ(mkfifo((j.dir + "/M4.SAV").c_str(), 0644), 0);
    fs::create_symlink("nowhere", j.dir + "/M5.SAV");
    Play(j, kTitle + kRecordAndView + SaveAs("sixth") + PickerSnap("picker"), {"--com1", "sim"});

    EXPECT_EQ(ParseMeasurement(j.File("M6.SAV")).description, "sixth");
    EXPECT_FALSE(j.Has("M1.SAV")) << "a hole is filled only by the picker";
    EXPECT_TRUE(fs::is_directory(j.dir + "/M2.SAV"));
    EXPECT_EQ(j.File("m3.sav"), SmallMeasurement("from DOS"));
    EXPECT_FALSE(j.Has("M3.SAV"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(j.dir + "/M4.SAV")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(j.dir + "/M5.SAV")));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(6));

    // Start-up counts the run of files after the settings' 1, so Load lists all six.
    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(Entry(picker, 1), Padded("")) << screen_test::ScreenDump(picker);
    EXPECT_EQ(Entry(picker, 2), Padded(""));
    EXPECT_EQ(Entry(picker, 3), Padded("from DOS"));
    EXPECT_EQ(Entry(picker, 4), Padded(""));
    EXPECT_EQ(Entry(picker, 5), Padded(""));
    EXPECT_EQ(Entry(picker, 6), Padded("sixth"));
}

// A save that fails keeps the recording: its error box, then "Save measurement ?" again, and
// Yes tries once more with the description already typed. Here all 25 numbers are in use and
// the file picked to overwrite cannot be replaced; the second pick is written.
TEST(NothingLostJourney, AFailedSaveIsTriedAgainAndSucceeds) {
    struct Case {
        const char* what;
        bool unprivileged; // a read-only file binds root only through another user
        std::string box;
    };
    const Case cases[] = {
        {"M3.SAV a folder", false, "ERROR:  57"},
        {"M3.SAV read-only", true, "ERROR: Disk is writeprotected!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool root = geteuid() == 0;
        if (c.unprivileged && root && !run_program::CanRunUnprivileged()) {
            ADD_FAILURE() << "root, and no unprivileged user to run the program as";
            continue;
        }
        Journey j = MakeJourney("retry", c.unprivileged);
        run_program::RunOptions options;
        if (c.unprivileged) {
            j.program = j.aside + "/tracelog";
            fs::copy_file(TRACELOG_BINARY, j.program);
            chmod(j.program.c_str(), 0755);
            options.asUnprivileged = root;
        }
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(25));
        SeedFiles(j, 25);
        if (c.unprivileged) {
            for (const auto& entry : fs::directory_iterator(j.dir)) {
                chmod(entry.path().c_str(), 0644);
                if (root) {
                    EXPECT_EQ(chown(entry.path().c_str(), run_program::kUnprivilegedId,
                                    run_program::kUnprivilegedId),
                              0);
                }
            }
            chmod((j.dir + "/M3.SAV").c_str(), 0444);
        } else {
            fs::remove(j.dir + "/M3.SAV");
            fs::create_directory(j.dir + "/M3.SAV");
        }
        const std::string m3 = c.unprivileged ? j.File("M3.SAV") : "";

        Play(j, kTitle + kRecordAndView + R"(
# Yes, OK to "Select file to overwrite!", entry 3, the description.
key Enter
wait 0.3
key Enter
wait 0.5
key Down
key Down
key Enter
wait 0.5
type kept description
key Enter
wait 2
snap refused.png
key Enter
wait 0.5
snap again.png
# Yes again, OK, entry 4: no description is asked this time.
key Enter
wait 0.3
key Enter
wait 0.5
snap picker.png
key Down
key Down
key Down
key Enter
wait 2
snap done.png
)",
             {"--com1", "sim"}, options);

        EXPECT_EQ(BoxText(j.Snap("refused")), c.box) << screen_test::ScreenDump(j.Snap("refused"));
        EXPECT_EQ(BoxText(j.Snap("again")), "Save measurement ?");
        platform::Surface picker = j.Snap("picker");
        EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.") << screen_test::ScreenDump(picker);
        EXPECT_EQ(Entry(picker, 3), Padded(c.unprivileged ? "seeded 3" : ""));
        EXPECT_TRUE(IsMenu(j.Snap("done"))) << screen_test::ScreenDump(j.Snap("done"));

        const Measurement m = ParseMeasurement(j.File("M4.SAV"));
        EXPECT_EQ(m.description, "kept description");
        EXPECT_GT(m.sampleEnd, 2) << "the recording itself";
        if (c.unprivileged) {
            EXPECT_EQ(j.File("M3.SAV"), m3);
        } else {
            EXPECT_TRUE(fs::is_directory(j.dir + "/M3.SAV"));
        }
        for (int n : {1, 2, 5, 25})
            EXPECT_EQ(j.File(MeasurementName(n)), SmallMeasurement("seeded " + std::to_string(n)));
        for (const std::string& name : ListAll(j.dir))
            EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    }
}

// 25 saved and M7.SAV deleted: the picker lists the hole in its place, Load of it says the file
// does not exist, and the next save can pick it to be written.
TEST(NothingLostJourney, AFullSetWithAHoleIsListedAndTheHoleFilled) {
    Journey j = MakeJourney("hole");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(25));
    SeedFiles(j, 25);
    fs::remove(j.dir + "/M7.SAV");
    const std::string down6 = "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n";
    Play(j,
         kTitle + ToPicker() + "snap picker.png\n" + down6 + R"(
key Enter
wait 1
snap load-hole.png
key Enter
wait 0.5
snap menu.png
key Up
key Up
key Up
)" + kRecordAndView +
             R"(
key Enter
wait 0.3
snap overwrite.png
key Enter
wait 0.5
)" + down6 + R"(
key Enter
wait 0.5
type into the hole
key Enter
wait 2
snap saved.png
)",
         {"--com1", "sim"});

    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.") << screen_test::ScreenDump(picker);
    EXPECT_EQ(Entry(picker, 6), Padded("seeded 6"));
    EXPECT_EQ(Entry(picker, 7), Padded(""));
    EXPECT_EQ(Entry(picker, 8), Padded("seeded 8"));
    EXPECT_EQ(Entry(picker, 25), Padded("seeded 25"));
    EXPECT_EQ(BoxText(j.Snap("load-hole")), "ERROR: File does not exist!");
    EXPECT_TRUE(IsMenu(j.Snap("menu")));
    EXPECT_EQ(BoxText(j.Snap("overwrite")), "Select file to overwrite!");
    EXPECT_TRUE(IsMenu(j.Snap("saved")));
    EXPECT_EQ(ParseMeasurement(j.File("M7.SAV")).description, "into the hole");
    EXPECT_EQ(j.File("M8.SAV"), SmallMeasurement("seeded 8"));
    EXPECT_FALSE(j.Has("M26.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(25));
}

// Counts that name no files: below 0 they count as 0, above 25 as 25, for Load's list, for
// the next number and for the file written back; a count behind the folder catches up.
TEST(NothingLostJourney, SettingsCountsOutOfRangeAreKeptWithinIt) {
    struct Case {
        int count;
        int seeded;
        int listed;      // picker entries shown; 0: Load shows no picker
        std::string box; // the box after Yes to "Save measurement ?": "" for the prompt
        int savedAs;     // 0: nothing saved
        int countAfter;
    };
    const Case cases[] = {
        {-1, 0, 0, "", 1, 1},
        {-5, 0, 0, "", 1, 1},
        {-5, 2, 2, "", 3, 3}, // the files in the folder are found all the same
        {40, 25, 25, "Select file to overwrite!", 0, 25},
        {2, 5, 5, "", 6, 6}, // a stale count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " with " + std::to_string(c.seeded) +
                     " files");
        Journey j = MakeJourney("counts");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(c.count));
        SeedFiles(j, c.seeded);
        Play(j,
             kTitle + ToPicker() + "snap picker.png\nkey Esc\nwait 0.5\nkey Up\nkey Up\nkey Up\n" +
                 kRecordAndView + "key Enter\nwait 0.5\nsnap asked.png\n" +
                 (c.box.empty() ? "type saved\nkey Enter\nwait 2\n" : "key Esc\nwait 1\n") +
                 QuitYes(),
             {"--com1", "sim"});

        platform::Surface picker = j.Snap("picker");
        if (c.listed == 0) {
            EXPECT_TRUE(IsMenu(picker)) << screen_test::ScreenDump(picker);
        } else {
            EXPECT_EQ(CellsText(picker, 30, 1, 12), "Select file.");
            for (int n = 1; n <= c.listed; ++n)
                EXPECT_EQ(Entry(picker, n), Padded("seeded " + std::to_string(n))) << n;
            if (c.listed < 25) {
                EXPECT_EQ(Entry(picker, c.listed + 1), Padded(""));
            }
        }
        platform::Surface asked = j.Snap("asked");
        if (c.box.empty()) {
            EXPECT_EQ(CellsText(asked, 29, 1, 26), "Enter a short description:")
                << screen_test::ScreenDump(asked);
        } else {
            EXPECT_EQ(BoxText(asked), c.box);
        }
        if (c.savedAs != 0) {
            EXPECT_EQ(ParseMeasurement(j.File(MeasurementName(c.savedAs))).description, "saved");
        }
        for (const std::string& name : ListAll(j.dir))
            EXPECT_EQ(name.find('-'), std::string::npos) << "a file of a negative number: " << name;
        EXPECT_FALSE(j.Has("M26.SAV"));
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(c.countAfter));
    }
}

// What can stand in the place of a file: a FIFO (no writer ever comes), a folder, a link to
// /dev/zero (endless), and a file over the size cap (sparse, so that it costs no disk).
enum class Stand { kFifo, kFolder, kZero, kTooLarge };
const Stand kStands[] = {Stand::kFifo, Stand::kFolder, Stand::kZero, Stand::kTooLarge};

std::string StandName(Stand s) {
    switch (s) {
    case Stand::kFifo:
        return "a FIFO";
    case Stand::kFolder:
        return "a folder";
    case Stand::kZero:
        return "a link to /dev/zero";
    case Stand::kTooLarge:
        return "a file over the cap";
    }
    return "";
}

void MakeStand(Stand s, const std::string& path, off_t cap) {
    switch (s) {
    case Stand::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Stand::kFolder:
        fs::create_directory(path);
        break;
    case Stand::kZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Stand::kTooLarge: {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, cap + 1), 0);
        close(fd);
        break;
    }
    }
}

// One line on standard error (its end included).
int LineCount(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

TEST(NothingLostJourney, NoFileInThePlaceOfTheSettings) {
    for (Stand s : kStands) {
        SCOPED_TRACE(StandName(s));
        Journey j = MakeJourney("settings-stand");
        MakeStand(s, j.dir + "/Tracelog.CFG", 64 * 1024);
        bool overran = false;
        Play(j, "key Enter\nwait 0.3\nsnap box.png\nkey Enter\nwait 0.3\nsnap menu.png\n", {},
             GuardedRun(overran));
        EXPECT_FALSE(overran) << "the program hung";
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        EXPECT_EQ(BoxText(j.Snap("box")), "ERROR: Cannot read config file!");
        platform::Surface menu = j.Snap("menu");
        EXPECT_TRUE(IsMenu(menu)) << screen_test::ScreenDump(menu);
        EXPECT_TRUE(RowHas(menu, 12, "Port: COM1")) << "the defaults";
    }
}

TEST(NothingLostJourney, NoFileInThePlaceOfAMeasurement) {
    for (Stand s : kStands) {
        SCOPED_TRACE(StandName(s));
        Journey j = MakeJourney("measurement-stand");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(2));
        MakeStand(s, j.dir + "/M1.SAV", 1024 * 1024);
        run_program::WriteFile(j.dir + "/M2.SAV", SmallMeasurement("second"));
        bool overran = false;
        Play(j,
             kTitle + ToPicker() +
                 "snap picker.png\nkey Enter\nwait 1\nsnap box.png\nkey Enter\nwait 0.5\n"
                 "snap menu.png\n",
             {}, GuardedRun(overran));
        EXPECT_FALSE(overran) << "the program hung";
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        platform::Surface picker = j.Snap("picker");
        EXPECT_EQ(Entry(picker, 1), Padded("")) << screen_test::ScreenDump(picker);
        EXPECT_EQ(Entry(picker, 2), Padded("second"));
        EXPECT_EQ(BoxText(j.Snap("box")), "ERROR:  62");
        EXPECT_TRUE(IsMenu(j.Snap("menu")));

        // tracelog-export says what is wrong, and exits 1.
        j.program = TRACELOG_EXPORT_BINARY;
        run_program::RunOptions guard = GuardedRun(overran);
        run_program::Result r =
            run_program::Run(j.dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"}, guard);
        EXPECT_FALSE(overran) << "tracelog-export hung";
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("tracelog-export: M1.SAV: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A script or a sim:FILE that is no file: one line on standard error, exit status 2, and
// nothing run (the first script line would take a snapshot).
TEST(NothingLostJourney, NoFileInThePlaceOfAScriptOrAMeterFile) {
    for (bool meterFile : {false, true}) {
        for (Stand s : kStands) {
            SCOPED_TRACE(std::string(meterFile ? "sim:FILE " : "script ") + StandName(s));
            Journey j = MakeJourney("script-stand");
            const std::string stand = j.aside + "/stand";
            MakeStand(s, stand, meterFile ? 16 << 20 : 64 << 20);
            const std::string script = j.aside + "/script.txt";
            run_program::WriteFile(script, "snap " + j.aside + "/ran.png\n");
            std::vector<std::string> argv = {TRACELOG_BINARY, "--script"};
            if (meterFile) {
                argv.insert(argv.end(), {script, "--com1", "sim:" + stand});
            } else {
                argv.push_back(stand);
            }
            bool overran = false;
            run_program::Result r = run_program::Run(j.dir, argv, GuardedRun(overran));
            EXPECT_FALSE(overran) << "the program hung";
            EXPECT_EQ(r.signal, 0) << "no abort";
            EXPECT_EQ(r.exitStatus, 2);
            EXPECT_EQ(LineCount(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(stand), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(j.aside + "/ran.png")) << "the script ran";
            EXPECT_TRUE(ListAll(j.dir).empty()) << "the folder was touched";
        }
    }
}

// A settings file that cannot be written (a folder by its name): Quit shows the error box and
// asks "Quit without saving settings?". No is the menu again; Yes ends the program with status 0
// right there (the snapshot after it is never taken).
TEST(NothingLostJourney, QuitPastASettingsFileThatCannotBeWritten) {
    Journey j = MakeJourney("quit-unwritable");
    fs::create_directory(j.dir + "/Tracelog.CFG");
    Play(j, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\n" + QuitYes() + R"(
wait 1
snap refused.png
key Enter
wait 0.5
snap question.png
key Esc
wait 0.5
snap menu.png
key Enter
wait 0.3
key Enter
wait 1
key Enter
wait 0.5
snap asked-again.png
key Enter
wait 1
snap still-running.png
)");
    EXPECT_EQ(BoxText(j.Snap("refused")), "ERROR:  57")
        << screen_test::ScreenDump(j.Snap("refused"));
    EXPECT_EQ(BoxText(j.Snap("question")), "Quit without saving settings?");
    platform::Surface menu = j.Snap("menu");
    EXPECT_TRUE(IsMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(CellsText(menu, 20, 30, 30), "\xFE") << "the marker on Quit";
    EXPECT_EQ(BoxText(j.Snap("asked-again")), "Quit without saving settings?");
    EXPECT_FALSE(fs::exists(j.aside + "/still-running.png")) << "Yes ended the program";
    EXPECT_EQ(j.result.exitStatus, 0);
    EXPECT_TRUE(fs::is_directory(j.dir + "/Tracelog.CFG"));
    for (const std::string& name : ListAll(j.dir))
        EXPECT_EQ(name, "Tracelog.CFG") << "nothing else is left";
}

// The settings file cannot be written (a folder by its name) when a save has raised the count:
// its error box follows the save, the measurement file stays, and the program goes on knowing
// it.
TEST(NothingLostJourney, ACountThatCannotBeWrittenLeavesTheSavedFile) {
    Journey j = MakeJourney("count-unwritable");
    fs::create_directory(j.dir + "/Tracelog.CFG");
    Play(j, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\n" + kRecordAndView + R"(
key Enter
wait 0.3
type kept anyway
key Enter
wait 2
snap refused.png
key Enter
wait 0.5
snap menu.png
)" + PickerSnap("picker"),
         {"--com1", "sim"});
    EXPECT_EQ(BoxText(j.Snap("refused")), "ERROR:  57")
        << screen_test::ScreenDump(j.Snap("refused"));
    EXPECT_TRUE(IsMenu(j.Snap("menu")));
    EXPECT_EQ(Entry(j.Snap("picker"), 1), Padded("kept anyway"));
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "kept anyway");
    EXPECT_TRUE(fs::is_directory(j.dir + "/Tracelog.CFG"));
}

} // namespace
