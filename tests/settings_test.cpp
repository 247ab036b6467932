// The settings file read and written in-process, in a fresh folder per test.
#include "app/shell.h"
#include "runtime/runtime_state.h"
#include "runtime/text_file.h"
#include "support/error_code.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The name is relative, so it resolves in whatever folder is current. SetUp must have changed
// folder before a test touches it.
const char* const kPath = "Tracelog.CFG";

// Each test works in its own folder and comes back from it.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = run_program::MakeTempDir("settings");
        ASSERT_FALSE(dir_.empty());
        // Saved before the change of folder, because TearDown needs it to get back.
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The current folder belongs to the whole process, so without this step later tests in the
    // same run would start in this test's folder.
    void TearDown() override { fs::current_path(old_); }
    std::string dir_;
    fs::path old_;
};

// The start-up defaults, before the read.
Settings Defaults() {
    // Rows of the read test expect these values in each field the read did not reach, such as port
    // 2 but meter 1 and saved 0 after a single line.
    Settings s;
    s.portNumber = 1;
    s.meterType = 1;
    s.timePerPage = 360;
    s.savedCount = 0;
    return s;
}

// The code of the RuntimeError the read raises, 0 when it completes.
int16_t ReadAndCatch(Settings& settings) {
    // The settings go in by reference, so values stored before the error stay visible to the
    // caller.
    return ErrorCodeOf([&] { ReadSettings(settings); });
}

// The iteration order is unspecified. Callers compare with a one-name list, so it doesn't matter
// to them.
std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    return names;
}

// Fields are stored one by one, and an error keeps the earlier ones. With " 2 \r\n\x1A 2 \r\n 5
// \r\n" the port becomes 2, Ctrl+Z then ends the input, and the read raises 62 with meter 1 and
// saved 0 untouched. With -40000 in third place, below the 16-bit minimum of -32768, port and
// meter are already 2 when 6 is raised.
TEST_F(SettingsFile, ReadTakesWhatTheFileHoldsUpToTheFailure) {
    struct Case {
        const char* name;
        // A missing file and an empty one differ: the first completes with code 0, the second
        // raises 62.
        std::optional<std::string> file; // nullopt: no file
        int16_t port, meter, saved;
        int16_t code;
    };
    // clang-format off
    const Case cases[] = {
        {"missing file",         std::nullopt,                        1, 1, 0,  0}, // a fresh folder
        {"empty file",           "",                                  1, 1, 0, 62},
        {"only the first line",  " 2 \r\n",                           2, 1, 0, 62},
        {"two lines",            " 2 \r\n 2 \r\n",                    2, 2, 0, 62},
        {"three lines",          " 2 \r\n 2 \r\n 5 \r\n",             2, 2, 5,  0},
        {"no range test",        " 5 \r\n 3 \r\n 30 \r\n",            5, 3, 30, 0},
        {"negative values",      "-1 \r\n-2 \r\n-3 \r\n",            -1, -2, -3, 0},
        {"lines beyond third",   " 2 \r\n 1 \r\n 4 \r\n 9 \r\nxyz\r\n", 2, 1, 4,  0},
        {"no last line end",     "2\r\n2\r\n7",                       2, 2, 7,  0},
        {"Ctrl+Z after the end", " 1 \r\n 2 \r\n 3 \r\n\x1A",         1, 2, 3,  0},
        {"Ctrl+Z cuts it short", " 2 \r\n\x1A 2 \r\n 5 \r\n",         2, 1, 0, 62},
        {"first beyond 16 bits", " 40000 \r\n 2 \r\n 5 \r\n",         1, 1, 0,  6},
        {"third beyond 16 bits", " 2 \r\n 2 \r\n-40000 \r\n",         2, 2, 0,  6},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that isn't there is no error, so this also works for the first row.
        fs::remove(kPath);
        if (c.file) run_program::WriteFile(kPath, *c.file);
        // A failed row leaves this at 1, so it is reset to show that a 1 seen below was set by
        // this row's read.
        gProgram.app.readingSettings = 0;
        Settings s = Defaults();
        int16_t code = ReadAndCatch(s);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(s.portNumber, c.port);
        EXPECT_EQ(s.meterType, c.meter);
        EXPECT_EQ(s.savedCount, c.saved);
        EXPECT_EQ(s.timePerPage, 360) << "the time per page is never read";
        // Cleared only by a completed read; after a failure the trap clears it.
        EXPECT_EQ(gProgram.app.readingSettings, c.code == 0 ? 0 : 1);
    }
}

// Each number is printed with a leading space or minus sign, a trailing space and CR LF. The time
// per page changes from row to row, yet never appears in the bytes.
TEST_F(SettingsFile, WriteGivesThreePrintedNumberLines) {
    struct Case {
        int16_t port, meter, saved, timePerPage;
        const char* bytes;
    };
    // clang-format off
    const Case cases[] = {
        {1, 1,  0,  360, " 1 \r\n 1 \r\n 0 \r\n"},
        {2, 2, 25, 3600, " 2 \r\n 2 \r\n 25 \r\n"},
        {-3, 3, 32767, 480, "-3 \r\n 3 \r\n 32767 \r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Settings s;
        s.portNumber = c.port;
        s.meterType = c.meter;
        s.savedCount = c.saved;
        s.timePerPage = c.timePerPage;
        WriteSettings(s);
        EXPECT_EQ(run_program::ReadFile(kPath), c.bytes);
        // Starting from the defaults means that values such as 25 or 32767 can only have come from
        // the file.
        Settings back = Defaults();
        ReadSettings(back);
        EXPECT_EQ(back.portNumber, c.port);
        EXPECT_EQ(back.meterType, c.meter);
        EXPECT_EQ(back.savedCount, c.saved);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{kPath});
    }
    WriteSettings(Defaults());
    // Three lines of five bytes each: space, digit, space, CR, LF.
    EXPECT_EQ(run_program::ReadFile(kPath).size(), 15u);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    // The fourth line is one that WriteSettings never produces, so even a partly completed
    // replacement would show in the comparison.
    const std::string old = " 2 \r\n 2 \r\n 5 \r\n 9 \r\n";
    struct Case {
        const char* name;
        // Selects which output step fails; err is the errno value it fails with.
        int OutputFaults::*step;
        int err;
        int16_t code;
    };
    // clang-format off
    const Case cases[] = {
        {"read-only disk on create",  &OutputFaults::failCreateWith, EROFS,  70},
        {"no permission on create",   &OutputFaults::failCreateWith, EACCES, 70},
        {"disk full while writing",   &OutputFaults::failWriteWith,  ENOSPC, 61},
        {"quota while writing",       &OutputFaults::failWriteWith,  EDQUOT, 61},
        {"drive gone on fsync",       &OutputFaults::failFsyncWith,  ENODEV, 71},
        {"read-only disk on rename",  &OutputFaults::failRenameWith, EROFS,  70},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_program::WriteFile(kPath, old);
        gRuntime.outputFaults.*c.step = c.err;
        Settings s = Defaults();
        // Stays 0 if nothing is thrown, which fails the row, since each expects a nonzero code.
        int16_t code = 0;
        try {
            WriteSettings(s);
        } catch (const RuntimeError& failure) {
            code = failure.errorCode;
        }
        // The fault lives in global state, so it is cleared before the next row, which may set a
        // different step, and before later tests write.
        gRuntime.outputFaults.*c.step = 0;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(run_program::ReadFile(kPath), old);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{kPath});
    }
}

} // namespace
