// Recordings that must not get lost: a run that ends without Quit (no_quit.script), names that
// are taken (taken_names.script), a save that fails and is tried again
// (failed_save_retried.script), a full set of files with one deleted (hole_filled.script),
// settings counts that make no sense (counts_saved.script, counts_full.script), things that are
// no files in the place of the program's files (settings_stand.script, measurement_stand.script,
// and a script or meter file), and a settings file that cannot be written at Quit
// (quit_unwritable.script, count_unwritable.script). The screens are in the expectation files;
// here are the folders' files.
#include "support/golden.h"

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

std::string MeasurementName(int n) {
    return "M" + std::to_string(n) + ".SAV";
}

void SeedFiles(const Journey& j, int count) {
    for (int n = 1; n <= count; ++n)
        run_program::WriteFile(j.dir + "/" + MeasurementName(n),
                               SmallMeasurement("seeded " + std::to_string(n)));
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

// Settings counts that name no files, and how the folder is left by them.
struct CountCase {
    const char* name; // the key of its screens in the expectation file
    int count;
    int seeded;
    int savedAs; // 0: nothing saved
    int countAfter;
};

void PlayCounts(golden::JourneyCase& journey, const std::vector<CountCase>& cases) {
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("counts");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(c.count));
        SeedFiles(j, c.seeded);
        golden::PlayPart(journey, j, "", {"--com1", "sim"}, {}, c.name);
        if (c.savedAs != 0) {
            EXPECT_EQ(ParseMeasurement(j.File(MeasurementName(c.savedAs))).description, "saved");
        }
        for (const std::string& name : ListAll(j.dir))
            EXPECT_NE(name.rfind("M-", 0), 0u) << "a file of a negative number: " << name;
        EXPECT_FALSE(j.Has("M26.SAV"));
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(c.countAfter));
    }
}

const char* StandKey(Stand s) {
    switch (s) {
    case Stand::kFifo:
        return "fifo";
    case Stand::kFolder:
        return "folder";
    case Stand::kZero:
        return "dev-zero";
    case Stand::kTooLarge:
        return "too-large";
    }
    return "";
}

} // namespace

JOURNEY(no_quit) {
    Journey j = MakeJourney("no-quit");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "first");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(1)) << "written right after the save";

    golden::PlayPart(journey, j, "second", {"--com1", "sim"});
    EXPECT_EQ(ParseMeasurement(j.File("M2.SAV")).description, "second");
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "first");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(2));

    // A settings file from before both saves.
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(0));
    golden::PlayPart(journey, j, "stale", {"--com1", "sim"});
    EXPECT_EQ(ParseMeasurement(j.File("M3.SAV")).description, "third");
    EXPECT_EQ(ParseMeasurement(j.File("M2.SAV")).description, "second");
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(3));
}

JOURNEY(taken_names) {
    Journey j = MakeJourney("taken");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
    // M1.SAV is missing (a hole); M2 to M5 are taken in four ways.
    fs::create_directory(j.dir + "/M2.SAV");
    run_program::WriteFile(j.dir + "/m3.sav", SmallMeasurement("from DOS"));
    ASSERT_EQ(mkfifo((j.dir + "/M4.SAV").c_str(), 0644), 0);
    fs::create_symlink("nowhere", j.dir + "/M5.SAV");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});

    EXPECT_EQ(ParseMeasurement(j.File("M6.SAV")).description, "sixth");
    EXPECT_FALSE(j.Has("M1.SAV")) << "a hole is filled only by the picker";
    EXPECT_TRUE(fs::is_directory(j.dir + "/M2.SAV"));
    EXPECT_EQ(j.File("m3.sav"), SmallMeasurement("from DOS"));
    EXPECT_FALSE(j.Has("M3.SAV"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(j.dir + "/M4.SAV")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(j.dir + "/M5.SAV")));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(6));
}

// M3.SAV a folder, or read-only (which binds root only through another user).
JOURNEY(failed_save_retried) {
    struct Case {
        const char* name;
        bool unprivileged;
    };
    const Case cases[] = {{"folder", false}, {"read-only", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool root = geteuid() == 0;
        Journey j = MakeJourney("retry", c.unprivileged);
        run_program::RunOptions options;
        if (c.unprivileged) {
            j.program = j.aside + "/tracelog";
            fs::copy_file(TRACELOG_BINARY, j.program);
            chmod(j.program.c_str(), 0755);
            options.asUnprivileged = root;
        }
        if (c.unprivileged && root && !run_program::CanRunUnprivileged(j.program)) {
            ADD_FAILURE() << "root, and no unprivileged user to run the program as";
            continue;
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

        golden::PlayPart(journey, j, "", {"--com1", "sim"}, options, c.name);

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
            if (name != ".tracelog.lock") {
                EXPECT_NE(name[0], '.') << "a temporary file or a journal is left: " << name;
            }
    }
}

JOURNEY(hole_filled) {
    Journey j = MakeJourney("hole");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(25));
    SeedFiles(j, 25);
    fs::remove(j.dir + "/M7.SAV");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    EXPECT_EQ(ParseMeasurement(j.File("M7.SAV")).description, "into the hole");
    EXPECT_EQ(j.File("M8.SAV"), SmallMeasurement("seeded 8"));
    EXPECT_FALSE(j.Has("M26.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(25));
}

// The case names: the count, then the files seeded. The files in the folder are found all the
// same, and a count behind the folder catches up.
JOURNEY(counts_saved) {
    PlayCounts(journey, {
                            {"minus-1-none", -1, 0, 1, 1},
                            {"minus-5-none", -5, 0, 1, 1},
                            {"minus-5-two", -5, 2, 3, 3},
                            {"2-five", 2, 5, 6, 6},
                        });
}

JOURNEY(counts_full) {
    PlayCounts(journey, {{"40-all", 40, 25, 0, 25}});
}

JOURNEY(settings_stand) {
    for (Stand s : kStands) {
        SCOPED_TRACE(StandName(s));
        Journey j = MakeJourney("settings-stand");
        MakeStand(s, j.dir + "/Tracelog.CFG", 64 * 1024);
        bool overran = false;
        golden::PlayPart(journey, j, "", {}, run_program::TimeLimited(overran), StandKey(s));
        EXPECT_FALSE(overran) << "the program hung";
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    }
}

JOURNEY(measurement_stand) {
    for (Stand s : kStands) {
        SCOPED_TRACE(StandName(s));
        Journey j = MakeJourney("measurement-stand");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(2));
        MakeStand(s, j.dir + "/M1.SAV", 1024 * 1024);
        run_program::WriteFile(j.dir + "/M2.SAV", SmallMeasurement("second"));
        bool overran = false;
        golden::PlayPart(journey, j, "", {}, run_program::TimeLimited(overran), StandKey(s));
        EXPECT_FALSE(overran) << "the program hung";
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;

        // tracelog-export says what is wrong, and exits 1.
        run_program::RunOptions guard = run_program::TimeLimited(overran);
        run_program::Result r =
            run_program::Run(j.dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"}, guard);
        EXPECT_FALSE(overran) << "tracelog-export hung";
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("tracelog-export: M1.SAV: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

JOURNEY(quit_unwritable) {
    Journey j = MakeJourney("quit-unwritable");
    fs::create_directory(j.dir + "/Tracelog.CFG");
    golden::PlayPart(journey, j);
    EXPECT_EQ(j.result.exitStatus, 0);
    EXPECT_TRUE(fs::is_directory(j.dir + "/Tracelog.CFG"));
    for (const std::string& name : ListAll(j.dir))
        if (name != ".tracelog.lock") {
            EXPECT_EQ(name, "Tracelog.CFG") << "nothing else is left";
        }
}

JOURNEY(count_unwritable) {
    Journey j = MakeJourney("count-unwritable");
    fs::create_directory(j.dir + "/Tracelog.CFG");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "kept anyway");
    EXPECT_TRUE(fs::is_directory(j.dir + "/Tracelog.CFG"));
}

namespace {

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
            run_program::Result r =
                run_program::Run(j.dir, argv, run_program::TimeLimited(overran));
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

} // namespace
