// Start-up as a user sees it, through scripted runs of the built program: the mouse line,
// the title box, the settings read with its reports, the first menu, and the file a Quit
// leaves behind.
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using screen_test::RowHas;
using scripted::IsFullMenu;
using scripted::ItemText;
using scripted::MarkedItem;
using scripted::RunShell;
using scripted::Script;

namespace fs = std::filesystem;

// Each test prepares a folder, lets the built program start in it, and compares the printed text,
// the snapped screens and the files left behind with what that folder should lead to. The settings
// file holds three numbers, one a line: port, meter type and count of saved measurements. Where a
// read fails, an error box stands between the title box and the menu, so those scripts need one
// more Enter. Runs that quit with Yes write the settings back, while runs whose script just ends
// show what start-up alone does to the folder.
const std::string kDefaultFile = " 1 \r\n 1 \r\n 0 \r\n";
const std::string kMouseLine = "\xE2\x96\xA0 Mouse detected\n"; // "■" in UTF-8

// A fresh folder is no fault: the title box, then at once the menu with the defaults.
TEST(ShellStart, FirstRunWithoutSettingsFile) {
    Script script;
    // The title is snapped before any key is sent, since the first Enter already leads on to the
    // menu.
    script.Snap("title").Key("Enter").Snap("menu").QuitYes();
    scripted::Run run = RunShell("first-run", script);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.result.out, kMouseLine);
    EXPECT_EQ(run.result.err, "");

    platform::Surface title = run.Snap("title");
    EXPECT_EQ(screen_test::CellsText(title, 14, 35, 46), "Tracelog 1.0");
    // The menu's own title stands in row 1, so 80 blanks there show that it has not been drawn
    // behind the box.
    EXPECT_EQ(screen_test::RowText(title, 1), std::string(80, ' ')) << "no menu yet";

    // The very next screen is the whole menu: no box in front of it.
    platform::Surface menu = run.Snap("menu");
    EXPECT_FALSE(screen_test::HasBox(menu)) << screen_test::ScreenDump(menu);
    EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
    EXPECT_EQ(ItemText(menu, 0), "Start");
    EXPECT_EQ(ItemText(menu, 1), "Port: COM1");
    EXPECT_EQ(ItemText(menu, 2), "DMM: 3\xAB");
    // ItemText drops trailing blanks, so the raw cells are read here: the text is padded to 10
    // columns, the length of "DMM: 3 3/4", and a shorter text thus wipes out a longer one.
    EXPECT_EQ(screen_test::CellsText(menu, 14, 32, 41), "DMM: 3\xAB   ");
    EXPECT_EQ(ItemText(menu, 3), "Load");
    EXPECT_EQ(ItemText(menu, 4), "Time/page:  6min");
    EXPECT_EQ(ItemText(menu, 5), "Quit");
    EXPECT_EQ(MarkedItem(menu), 0);

    EXPECT_EQ(run.Settings(), kDefaultFile);
    // Three lines of 5 bytes each: a space, a digit, a space, CR and LF.
    EXPECT_EQ(run.Settings().size(), 15u);
    // Anything other than the settings, the script, the lock and the snapshots counts as a
    // leftover, such as a temporary file from writing the settings.
    for (const auto& entry : std::filesystem::directory_iterator(run.dir)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Tracelog.CFG" || name == "script.txt" || name == ".tracelog.lock" ||
                    entry.path().extension() == ".png")
            << "left behind: " << name;
    }
}

// Only a folder with no settings file in any letter case is a fresh install. Whatever stands
// under the name in its place is the user's settings file: read when it can be, reported as
// "Cannot read config file!" when it cannot, and left as it was.
TEST(ShellStart, OnlyASettingsFileThatCannotBeReadIsReported) {
    // Port and meter both differ from the defaults, so the menu tells a file that was read from
    // one that was passed over.
    const std::string good = " 2 \r\n 2 \r\n 5 \r\n";
    // These helpers only build the step; it runs later, once the case has its folder. The inner
    // lambda therefore copies its captures, as the references would be dead by then.
    const auto file = [&](const char* name, const std::string& bytes) {
        return [=](const std::string& dir) { run_program::WriteFile(dir + "/" + name, bytes); };
    };
    // A relative target is resolved from the link's own folder, so "nowhere" dangles as long as
    // nothing there has that name.
    const auto link = [](const char* name, const char* to) {
        return [=](const std::string& dir) { fs::create_symlink(to, dir + "/" + name); };
    };
    enum Outcome { kDefaults, kRead, kReported };
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> make;
        Outcome outcome;
        bool needsPermissions = false; // binds only a user who is not root
    };
    // clang-format off
    const Case cases[] = {
        {"missing",                     [](const std::string&) {},              kDefaults},
        {"present and good",            file("Tracelog.CFG", good),             kRead},
        {"an upper-case name",          file("TRACELOG.CFG", good),             kRead},
        {"a lower-case name",           file("tracelog.cfg", good),             kRead},
        {"no permission to read it",    [&](const std::string& dir) {
                                            file("Tracelog.CFG", good)(dir);
                                            chmod((dir + "/Tracelog.CFG").c_str(), 0);
                                        },                                      kReported, true},
        {"a folder",                    [](const std::string& dir) {
                                            fs::create_directory(dir + "/Tracelog.CFG");
                                        },                                      kReported},
        {"a FIFO",                      [](const std::string& dir) {
                                            // Opening a FIFO for reading normally blocks until a
                                            // writer comes, and none does here, so the program has
                                            // to report it without waiting.
                                            mkfifo((dir + "/Tracelog.CFG").c_str(), 0666);
                                        },                                      kReported},
        {"a dangling link",             link("Tracelog.CFG", "nowhere"),        kReported},
        {"a dangling upper-case link",  link("TRACELOG.CFG", "nowhere"),        kReported},
        {"a link to /dev/zero",         link("Tracelog.CFG", "/dev/zero"),      kReported},
        {"larger than 64 KiB",          file("Tracelog.CFG", good + std::string(64 * 1024, ' ')),
                                                                                kReported},
        {"two names, neither exact",    [&](const std::string& dir) {
                                            // With no exact match and two candidates there is no
                                            // telling which one is meant, so this is reported and
                                            // neither is picked. The case needs a file system that
                                            // tells letter cases apart.
                                            file("TRACELOG.CFG", good)(dir);
                                            file("tracelog.cfg", good)(dir);
                                        },                                      kReported},
    };
    // clang-format on
    // As root, permissions bind no one: the program then runs as an unprivileged user.
    const bool root = geteuid() == 0;
    // Once root can lend its run to an unprivileged user, all the cases run that way, not just the
    // one about permissions.
    const bool lend = root && run_program::CanRunUnprivileged();
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary user runs this case directly; only root without such a user passes it over,
        // and its name is kept for the skip message.
        if (c.needsPermissions && root && !lend) {
            notRun += std::string(notRun.empty() ? "" : ", ") + c.name;
            continue;
        }
        scripted::Journey j = scripted::MakeJourney("settings-kinds", true);
        c.make(j.dir);
        // Listed after the case has made its entries and before the program starts, so the later
        // comparison shows only what the program did.
        const std::vector<std::string> before = scripted::ListAll(j.dir);
        Script script;
        script.Key("Enter").Snap("first"); // the title box answered
        if (c.outcome == kReported) script.Key("Enter").Snap("menu");
        run_program::RunOptions options;
        options.asUnprivileged = lend;
        scripted::Play(j, script.text, {}, options);

        platform::Surface first = j.Snap("first");
        if (c.outcome == kReported) {
            EXPECT_EQ(screen_test::BoxText(first), "ERROR: Cannot read config file!")
                << screen_test::ScreenDump(first);
        }
        // Without a report the first screen after the title box is already the menu; with one, the
        // menu comes after the second Enter.
        platform::Surface menu = c.outcome == kReported ? j.Snap("menu") : first;
        EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
        EXPECT_FALSE(screen_test::HasBox(menu));
        EXPECT_EQ(ItemText(menu, 1), c.outcome == kRead ? "Port: COM2" : "Port: COM1");
        EXPECT_EQ(ItemText(menu, 2), c.outcome == kRead ? "DMM: 3 3/4" : "DMM: 3\xAB");
        std::vector<std::string> after = scripted::ListAll(j.dir);
        // The lock file is the one entry the program may add, so it is taken out before the lists
        // are compared.
        std::erase(after, ".tracelog.lock");
        EXPECT_EQ(after, before) << "the folder's entries stay as they were";
    }
    // Skipping waits until the loop is done, so the other cases are still checked, and a failure
    // among them still fails the test.
    if (!notRun.empty()) GTEST_SKIP() << "root, and no unprivileged user for: " << notRun;
}

TEST(ShellStart, SettingsFileDecidesTheFirstMenu) {
    struct Case {
        const char* name;
        std::string file;
        const char* error; // "" when the read succeeds
        const char *port, *dmm;
        // What was read before a failure stays in force and the rest keeps its defaults: " 2 "
        // alone gives COM2 with meter type 1 and count 0, and Quit writes just that. 40000 is
        // above 32767, the largest signed 16-bit value, so nothing is taken from that file. Meter
        // type 3 has no text on the menu but is written back unchanged.
        std::string afterQuit;
    };
    // clang-format off
    const Case cases[] = {
        {"complete",       " 2 \r\n 2 \r\n 5 \r\n",   "",                       "Port: COM2", "DMM: 3 3/4", " 2 \r\n 2 \r\n 5 \r\n"},
        {"first line only"," 2 \r\n",                 "ERROR:  62",             "Port: COM2", "DMM: 3\xAB",   " 2 \r\n 1 \r\n 0 \r\n"},
        {"empty",          "",                        "ERROR:  62",             "Port: COM1", "DMM: 3\xAB",   kDefaultFile},
        {"beyond 16 bits", " 40000 \r\n 2 \r\n 5 \r\n", "ERROR: Internal error!", "Port: COM1", "DMM: 3\xAB",   kDefaultFile},
        {"meter type 3",   " 1 \r\n 3 \r\n 4 \r\n",   "",                       "Port: COM1", "DMM:",       " 1 \r\n 3 \r\n 4 \r\n"},
        {"port 5",         " 5 \r\n 2 \r\n 0 \r\n",   "",                       "Port: COM5", "DMM: 3 3/4", " 5 \r\n 2 \r\n 0 \r\n"},
        {"extra lines",    " 2 \r\n 1 \r\n 3 \r\n 7 \r\nmore\r\n", "",          "Port: COM2", "DMM: 3\xAB",   " 2 \r\n 1 \r\n 3 \r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.Key("Enter");
        // An empty error text means no box is expected; an extra Enter would then press Start on
        // the menu.
        if (*c.error) script.Snap("error").Key("Enter");
        script.Snap("menu").QuitYes();
        scripted::Run run = RunShell("settings", script, c.file);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        if (*c.error) {
            platform::Surface error = run.Snap("error");
            EXPECT_TRUE(RowHas(error, 14, c.error)) << screen_test::ScreenDump(error);
        }
        platform::Surface menu = run.Snap("menu");
        EXPECT_TRUE(IsFullMenu(menu)) << screen_test::ScreenDump(menu);
        EXPECT_EQ(ItemText(menu, 1), c.port);
        EXPECT_EQ(ItemText(menu, 2), c.dmm);
        // The time is not among the three stored numbers, so it is 6 minutes whatever the file
        // holds.
        EXPECT_EQ(ItemText(menu, 4), "Time/page:  6min");
        EXPECT_EQ(run.Settings(), c.afterQuit);
    }
}

TEST(ShellStart, MouseLineOnlyWithAMouseAndKeysAloneWorkEveryScreen) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {{{}, kMouseLine}, {{"--no-mouse"}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "mouse" : "no mouse");
        Script script;
        script.Key("Enter"); // the title box; a fresh folder reports nothing
        // From Start this switches the port from 1 to 2, the meter from 1 to 2 and the time from 6
        // to 8 minutes, and leaves the marker on item 4.
        script.Key("Down").Key("Enter").Key("Down").Key("Enter").Key("Down", 2).Key("Enter");
        script.Snap("menu");
        // Four steps up lead from item 4 back to Start.
        script.Key("Up", 4).Key("Enter").Key("Esc"); // Start, then Esc on the reminder
        script.Snap("after-start").QuitYes();
        scripted::Run run = RunShell("mouse", script, std::nullopt, c.args);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.result.out, c.out);
        platform::Surface menu = run.Snap("menu");
        EXPECT_EQ(ItemText(menu, 1), "Port: COM2");
        EXPECT_EQ(ItemText(menu, 2), "DMM: 3 3/4");
        EXPECT_EQ(ItemText(menu, 4), "Time/page:  8min");
        EXPECT_EQ(MarkedItem(menu), 4);
        platform::Surface afterStart = run.Snap("after-start");
        EXPECT_TRUE(IsFullMenu(afterStart)) << screen_test::ScreenDump(afterStart);
        EXPECT_EQ(MarkedItem(afterStart), 0);
        // The same file is expected from both runs, so the keys must do the same work with and
        // without a mouse.
        EXPECT_EQ(run.Settings(), " 2 \r\n 2 \r\n 0 \r\n");
    }
}

TEST(ShellStart, TemporaryFilesOfAKilledRunAreRemoved) {
    std::string dir = run_program::MakeTempDir("stale");
    const std::string settings = " 2 \r\n 1 \r\n 1 \r\n";
    run_program::WriteFile(dir + "/Tracelog.CFG", settings);
    // The names follow one pattern: a dot, the name of the real file, ".tracelog-tmp-" and six
    // characters. One stands for the settings and one for a measurement, as both kinds must go.
    run_program::WriteFile(dir + "/.Tracelog.CFG.tracelog-tmp-Ab12Cd", " 2 \r\n");
    run_program::WriteFile(dir + "/.M1.SAV.tracelog-tmp-zz99YY", "half a measurement\r\n");
    // The finished measurement shares its name with one of the leftovers and must survive the
    // clean-up.
    run_program::WriteFile(dir + "/M1.SAV", "kept\r\n");
    Script script;
    // There is no Quit, so the removal and the untouched settings are the work of start-up alone.
    script.Key("Enter").Snap("menu");
    scripted::Run run = scripted::RunShellIn(dir, script);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_TRUE(IsFullMenu(run.Snap("menu")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/.Tracelog.CFG.tracelog-tmp-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/.M1.SAV.tracelog-tmp-zz99YY"));
    EXPECT_EQ(run_program::ReadFile(dir + "/M1.SAV"), "kept\r\n");
    EXPECT_EQ(run.Settings(), settings);
}

TEST(ShellStart, NoGraphicsSurfaceIsReportedOnTheTextScreen) {
    // A windowed start with no window system to be had.
    std::string dir = run_program::MakeTempDir("no-vga");
    // The program is run without a script, as a script would make it headless. Both display
    // variables are removed and SDL is held to its X11 driver, so it cannot open a window by
    // another way on the machine that runs the test.
    run_program::Result result =
        run_program::Run(dir, {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                               "SDL_VIDEODRIVER=x11", TRACELOG_BINARY});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // The mouse line comes first, which shows that the mouse is looked for before graphics are
    // tried. The user's message goes to standard output and the technical reason to standard
    // error.
    EXPECT_EQ(result.out, kMouseLine + "ERROR: This program requires VGA graphics!\n");
    EXPECT_NE(result.err.find("tracelog: cannot open display: DISPLAY is not set"),
              std::string::npos)
        << result.err;
    // A start that never reached the menu must not leave a settings file, or the folder would no
    // longer count as a fresh one.
    EXPECT_FALSE(std::filesystem::exists(dir + "/Tracelog.CFG"));
}

} // namespace
