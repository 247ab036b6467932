// How Tracelog is started: the per-user ports file (its good and bad lines, where it is
// found, the command line over it) and --folder, the working folder a desktop entry gives.
#include "meter/meter_families.h"
#include "platform/folder.h"
#include "platform/ports.h"
#include "support/run_program.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object (or unsets it), then restores it.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> saved;
    ScopedEnv(const std::string& n, const char* value) : name(n) {
        if (const char* old = std::getenv(n.c_str())) saved = old;
        if (value)
            setenv(n.c_str(), value, 1);
        else
            unsetenv(n.c_str());
    }
    ~ScopedEnv() {
        if (saved)
            setenv(name.c_str(), saved->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(PortsFile, GoodLinesAreKeptAndEachBadLineIsReportedAndSkipped) {
    const std::string text = "# my cables\n"
                             "com1 = /dev/serial/by-id/usb-FTDI_A1-if00-port0  # the bench cable\n"
                             "   COM2=sim:replies#2.txt  \r\n"
                             "meter1 = UT61E:19200/7o1/dtr=1\t# in any case, with its line\n"
                             "\n"
                             "com3 = /dev/ttyS2\n"
                             "com1 = /dev/ttyUSB5\n"
                             "meter2 = fs9999\n"
                             "just words\n"
                             "com2 = # nothing but a comment\n"
                             "meter2 = polled:600/7x2\n"
                             "meter2 = polled:600/7n2 #\n";
    platform::PortsFile file;
    file.path = "/home/u/.config/tracelog/ports.conf";
    std::vector<std::string> errors;
    platform::ParsePortsFile(text, file, errors, MeterFamilyWords());
    EXPECT_EQ(file.comDevice[0], "/dev/serial/by-id/usb-FTDI_A1-if00-port0");
    EXPECT_EQ(file.comDevice[1], "sim:replies#2.txt"); // a '#' inside a word is the word's
    EXPECT_EQ(file.meterName[0], "UT61E:19200/7o1/dtr=1");
    EXPECT_EQ(file.meterName[1], "polled:600/7n2");
    const std::string at = "tracelog: /home/u/.config/tracelog/ports.conf:";
    const std::vector<std::string> expected = {
        at + "6: unknown setting \"com3\" (com1, com2, meter1 or meter2)",
        at + "7: com1 is already set on line 2",
        at + "8: unknown meter \"fs9999\" (a protocol: polled, fs9721, fs9922 or es51922; or a "
             "model that tracelog --list-meters lists)",
        at + "9: expected KEY = VALUE",
        at + "10: com2 needs a device",
        at + "11: bad line settings \"600/7x2\" for polled (BAUD/DATA BITS, PARITY, STOP BITS, "
             "as in 2400/7n2, then /dtr=0|1 and /rts=0|1 if wanted; 600, 1200, 2400, 4800, 9600 "
             "or 19200 baud)",
    };
    EXPECT_EQ(errors, expected);
}

TEST(PortsFile, FoundUnderXdgConfigHomeOrTheHomeFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string path;
    };
    // clang-format off
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/tracelog/ports.conf"},
        {nullptr,     "/home/u", "/home/u/.config/tracelog/ports.conf"},
        {"",          "/home/u", "/home/u/.config/tracelog/ports.conf"},
        {"relative",  "/home/u", "/home/u/.config/tracelog/ports.conf"}, // not absolute: ignored
        {nullptr,     nullptr,   ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(platform::PortsFilePath(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
}

// Through the program: the file's COM1 is the port tried at Start unless --com1 names
// another, and its bad line is reported once while the run goes on.
TEST(PortsFile, ProgramUsesItAndTheCommandLineOverridesIt) {
    const std::string home = run_program::MakeTempDir("ports-home");
    fs::create_directories(home + "/.config/tracelog");
    const std::string file = home + "/.config/tracelog/ports.conf";
    run_program::WriteFile(file, "com1 = " + home + "/from-file\ncom1 /dev/ttyUSB0\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr), homeEnv("HOME", home.c_str());
    struct Case {
        std::vector<std::string> args;
        std::string tried;
    };
    const Case cases[] = {
        {{}, home + "/from-file"},
        {{"--com1", home + "/from-command-line"}, home + "/from-command-line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tried);
        scripted::Journey j = scripted::MakeJourney("ports-file");
        // The title box, then the ports file's two boxes (its count, its bad line).
        scripted::Play(
            j, scripted::Key("Enter", 2) + scripted::ToRecording() + "wait 0.3\nsnap error.png\n",
            c.args);
        EXPECT_TRUE(screen_test::RowHas(j.Snap("error"), 14, "ERROR: Cannot open COM-port!"));
        const std::string badLine = "tracelog: " + file + ":2: expected KEY = VALUE\n";
        EXPECT_EQ(j.result.err.rfind(badLine, 0), 0u) << j.result.err;
        EXPECT_NE(j.result.err.find("\ntracelog: cannot open " + c.tried + ": no such device"),
                  std::string::npos)
            << j.result.err;
    }
}

// Bad lines of the ports file are shown once, after the title box: their count, then the first
// three lines in a box each (the file by its name, each cut to the box); then the menu.
TEST(PortsFile, BadLinesAreShownOnceAfterTheTitleBox) {
    const std::string home = run_program::MakeTempDir("ports-boxes");
    fs::create_directories(home + "/.config/tracelog");
    run_program::WriteFile(home + "/.config/tracelog/ports.conf",
                           "# one good line among six bad ones\n"
                           "baud = 9600\n"
                           "com1 /dev/ttyUSB0\n"
                           "meter1 = ut62e\n"
                           "com2 = sim\n"
                           "com3 = /dev/ttyUSB1\n"
                           "com2 =\n"
                           "com2 = /dev/ttyS7\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr), homeEnv("HOME", home.c_str());
    scripted::Journey j = scripted::MakeJourney("ports-boxes");
    std::string script;
    for (const char* shot : {"title", "count", "first", "second", "third", "menu"})
        script += std::string("snap ") + shot + ".png\n" + scripted::Key("Enter");
    scripted::Play(j, script);
    EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    EXPECT_EQ(screen_test::BoxText(j.Snap("title")), "Tracelog 1.0");
    EXPECT_EQ(screen_test::BoxText(j.Snap("count")), "ports.conf: 6 problems, skipped:");
    EXPECT_EQ(screen_test::BoxText(j.Snap("first")),
              "ports.conf:2: unknown setting \"baud\" (com1, com2");
    EXPECT_EQ(screen_test::BoxText(j.Snap("second")), "ports.conf:3: expected KEY = VALUE");
    EXPECT_EQ(screen_test::BoxText(j.Snap("third")),
              "ports.conf:4: unknown meter \"ut62e\" (a protocol:");
    EXPECT_TRUE(scripted::IsFullMenu(j.Snap("menu"))) << screen_test::ScreenDump(j.Snap("menu"));
    EXPECT_EQ(std::count(j.result.err.begin(), j.result.err.end(), '\n'), 6) << j.result.err;
}

// A FIFO, a folder or a device where the ports file belongs is reported in one line and
// skipped: the program neither waits for a writer nor reads without end.
TEST(PortsFile, SomethingElseInItsPlaceIsReportedAndSkipped) {
    const std::string home = run_program::MakeTempDir("ports-odd");
    const std::string folder = home + "/.config/tracelog", file = folder + "/ports.conf";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "is not a regular file"},
        {"a folder", [&] { fs::create_directory(file); }, "is not a regular file"},
        {"/dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "is not a regular file"},
    };
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr), homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make();
        scripted::Journey j = scripted::MakeJourney("ports-odd");
        // The title box; then the ports file's count and its problem in a box each.
        scripted::Play(j, scripted::Key("Enter") + "snap count.png\n" + scripted::Key("Enter") +
                              "snap problem.png\n" + scripted::Key("Enter") + "snap menu.png\n");
        EXPECT_EQ(j.result.exitStatus, 0);
        EXPECT_EQ(screen_test::BoxText(j.Snap("count")), "ports.conf: 1 problem, skipped:");
        EXPECT_EQ(screen_test::BoxText(j.Snap("problem")), std::string("ports.conf: ") + c.says);
        EXPECT_TRUE(scripted::IsFullMenu(j.Snap("menu")))
            << screen_test::ScreenDump(j.Snap("menu"));
        EXPECT_TRUE(screen_test::RowHas(j.Snap("menu"), 12, "Port: COM1"));
        EXPECT_EQ(j.result.err, "tracelog: " + file + ": " + c.says + "\n");
    }
}

TEST(Folder, LeadingTildeIsTheHomeFolder) {
    ScopedEnv home("HOME", "/home/u");
    // clang-format off
    const struct { const char* in; const char* out; } cases[] = {
        {"~",            "/home/u"},
        {"~/Tracelog",   "/home/u/Tracelog"},
        {"~other/x",     "~other/x"},
        {"/srv/~/x",     "/srv/~/x"},
        {"rel/~",        "rel/~"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(platform::ExpandHome(c.in), c.out) << c.in;
}

// Started elsewhere with --folder (or --home-folder, the desktop entry's ~/Tracelog): the
// folder is made and worked in (the recording is saved there), while the script and the meter's
// reply file named relative on the command line are found in the folder the program was started
// from (and the script's snapshot beside it).
TEST(Folder, ProgramWorksInTheFolderAndReadsCommandLinePathsFromWhereItStarted) {
    const std::string home = run_program::MakeTempDir("folder-home");
    const std::string start = run_program::MakeTempDir("folder-start");
    fs::copy_file(scripted::Fixture("three_pages.txt"), start + "/replies.txt");
    run_program::WriteFile(start + "/script.txt",
                           scripted::ToRecording() +
                               "wait 5\nsnap recording.png\nkey Esc\nwait 1\n" +
                               scripted::ThroughViewer() +
                               "key Enter\nwait 0.3\ntype in the folder\nkey Enter\nwait 3\n");
    ScopedEnv homeEnv("HOME", home.c_str());
    struct Case {
        std::vector<std::string> folder;
        std::string expected;
    };
    const Case cases[] = {
        {{"--folder", "~/Tracelog"}, home + "/Tracelog"},
        {{"--home-folder"}, home + "/Tracelog"},
        {{"--folder", "deeper/work"}, start + "/deeper/work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.back());
        fs::remove_all(home + "/Tracelog");
        fs::remove(start + "/recording.png");
        std::vector<std::string> argv = {TRACELOG_BINARY};
        argv.insert(argv.end(), c.folder.begin(), c.folder.end());
        for (const char* word : {"--script", "script.txt", "--com1", "sim:replies.txt"})
            argv.push_back(word);
        run_program::Result r = run_program::Run(start, argv);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(fs::is_directory(c.expected));
        platform::Surface recording = screen_test::SnapshotAt(start + "/recording.png");
        EXPECT_FALSE(screen_test::HasBox(recording)) << screen_test::ScreenDump(recording);
        EXPECT_EQ(screen_test::CellsText(recording, 30, 1, 7), "DC  0.2");
        EXPECT_FALSE(fs::exists(c.expected + "/recording.png"));
        EXPECT_TRUE(fs::exists(c.expected + "/M1.SAV")) << "saved in the folder";
        EXPECT_FALSE(fs::exists(start + "/M1.SAV"));
    }
    // A folder that cannot be made stops the program before anything runs.
    run_program::WriteFile(start + "/a-file", "");
    run_program::Result r =
        run_program::Run(start, {TRACELOG_BINARY, "--folder", "a-file/sub", "--version"});
    EXPECT_EQ(r.exitStatus, 0) << "--version answers before the folder is looked at";
    r = run_program::Run(start, {TRACELOG_BINARY, "--folder", "a-file/sub"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err.rfind("tracelog: cannot make the folder a-file/sub: ", 0), 0u) << r.err;
}

} // namespace
