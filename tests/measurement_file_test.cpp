// The measurement files byte for byte, reading them back (also files from the DOS era and
// damaged or short ones), and saves that must never destroy the file they replace.
#include "files/measurement_file.h"
#include "platform/script.h"
#include "runtime/error_codes.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "support/error_code.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test runs in its own empty folder on a headless surface (the dots go to row 30).
class MeasurementFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::StartHeadless("", error)) << error;
        EnterGraphicsMode();
        folder_.emplace("measurement_file");
        folder = folder_->dir;
        samples = std::make_unique<SampleBuffer>();
    }
    void TearDown() override { folder_.reset(); }

    std::optional<run_program::InFreshFolder> folder_;
    fs::path folder;
    std::unique_ptr<SampleBuffer> samples;
};

TEST_F(MeasurementFileTest, NamesRunFromM1ToM25) {
    struct Case {
        int16_t number;
        const char* name;
    };
    for (const Case& c :
         {Case{1, "M1.SAV"}, Case{7, "M7.SAV"}, Case{10, "M10.SAV"}, Case{25, "M25.SAV"}})
        EXPECT_EQ(MeasurementFileName(c.number), c.name);
}

// Every byte of a small file: the number lines carry the sign place and one trailing space,
// the text lines stand unchanged, every line ends in CR LF.
TEST_F(MeasurementFileTest, SmallRecordingIsWrittenByteForByte) {
    struct Case {
        const char* what;
        Recording recording;
        std::vector<float> samples; // slots 1, 2, ...
        std::string file;
    };
    const double kMegaFactor = static_cast<double>(0.001f); // the factor of the prefix M
    const std::vector<Case> cases = {
        {"volts with an overload",
         {"Bench test, 5V", 4, 2.0f, 1000.0, "V", 360},
         {1.5f, -0.25f, kOverflowValue},
         "Bench test, 5V\r\n 4 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n"
         " 1.5 \r\n-.25 \r\n 1E+09 \r\n"},
        {"the M prefix, small samples",
         {"Insulation", 3, 4000.0f, kMegaFactor, "MOhm", 3600},
         {0.0000015f, 0.00078125f},
         "Insulation\r\n 3 \r\n 4000 \r\n 1.000000047497451D-03 \r\nMOhm\r\n 3600 \r\n"
         " .0000015 \r\n 7.8125E-04 \r\n"},
        {"commas and quotes in the description, micro",
         {"\"Probe 2\", ch A, 10% off", 2, 200.0f, 1000000000.0, "uA", 480},
         {12345678.0f},
         "\"Probe 2\", ch A, 10% off\r\n 2 \r\n 200 \r\n 1000000000 \r\nuA\r\n 480 \r\n"
         " 1.234568E+07 \r\n"},
        {"no samples, empty description and unit",
         {"", 1, 1.0f, 1000.0, "", 720},
         {},
         "\r\n 1 \r\n 1 \r\n 1000 \r\n\r\n 720 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.samples.size(); ++i)
            (*samples)[i + 1] = c.samples[i];
        WriteMeasurementFile(5, c.recording, *samples);
        EXPECT_EQ(run_program::ReadFile("M5.SAV"), c.file);
    }
}

TEST_F(MeasurementFileTest, RecordingWithoutSamplesHasExactlySixLines) {
    (*samples)[1] = 7.0f; // must not be written
    WriteMeasurementFile(2, Recording{"empty", 1, 2.0f, 1000.0, "V", 360}, *samples);
    std::vector<std::string> lines = run_program::CrLfLines(run_program::ReadFile("M2.SAV"));
    EXPECT_EQ(lines, (std::vector<std::string>{"empty", " 1 ", " 2 ", " 1000 ", "V", " 360 "}));

    (*samples)[1] = -3.0f;
    Recording read;
    ReadMeasurementFile(2, *samples, read);
    EXPECT_EQ(read.sampleEnd, 1);
    EXPECT_EQ((*samples)[1], -3.0f) << "reading a file without samples fills no slot";
}

// A full recording: 9900 samples, 9906 lines, dots from column 9 to column 21 of row 30.
TEST_F(MeasurementFileTest, FullRecordingHas9906LinesAndDotsUpToColumn21) {
    for (int slot = 1; slot < kSampleSlots; ++slot)
        (*samples)[slot] = slot * 0.5f;
    MoveTextCursor(30, 1);
    PrintText("Writing.");
    WriteMeasurementFile(25, Recording{"full", kSampleSlots, 5000.0f, 1000.0, "mV", 3600},
                         *samples);
    std::vector<std::string> lines = run_program::CrLfLines(run_program::ReadFile("M25.SAV"));
    ASSERT_EQ(lines.size(), 9906u);
    EXPECT_EQ(lines[1], " 9901 ");
    EXPECT_EQ(lines[6], " .5 ");
    EXPECT_EQ(lines[9905], " 4950 ");
    EXPECT_EQ(screen_test::CellsText(30, 1, 22), "Writing." + std::string(13, '.') + " ");
    EXPECT_EQ(gRuntime.screen.cursorColumn, 22)
        << "the caller prints \"ok.\" right after the last dot";

    MoveTextCursor(30, 1);
    PrintText(std::string(80, ' '));
    auto loaded = std::make_unique<SampleBuffer>();
    Recording read;
    ReadMeasurementFile(25, *loaded, read);
    EXPECT_EQ(read.sampleEnd, kSampleSlots);
    EXPECT_EQ(*loaded, *samples);
    EXPECT_EQ(screen_test::CellsText(30, 1, 22), std::string(8, ' ') + std::string(13, '.') + " ");
}

// The dots: one column for every 810 samples, rounded to the nearest column (ties to even).
TEST_F(MeasurementFileTest, LastDotColumnFollowsTheSampleCount) {
    struct Case {
        int16_t sampleEnd;
        int lastDotColumn;
    };
    for (const Case& c : {Case{2, 9}, Case{404, 9}, Case{405, 10}, Case{1214, 10}, Case{1215, 10},
                          Case{1216, 11}, Case{2024, 11}, Case{2025, 12}}) {
        SCOPED_TRACE(c.sampleEnd);
        MoveTextCursor(30, 1);
        PrintText(std::string(80, ' '));
        WriteMeasurementFile(1, Recording{"dots", c.sampleEnd, 2.0f, 1000.0, "V", 360}, *samples);
        std::string row = screen_test::RowText(30);
        EXPECT_EQ(row.find_first_not_of(' '), 8u);
        EXPECT_EQ(row.find_last_not_of(' '), static_cast<size_t>(c.lastDotColumn - 1));
    }
}

// Write then read: the same Recording, and each sample the single nearest its written text.
TEST_F(MeasurementFileTest, WriteThenReadGivesTheSameRecording) {
    const std::vector<Recording> recordings = {
        {"Mains, L1 \"hot\", 230 V", 7, 400.0f, 1000.0, "V", 360},
        {"", 7, 1.0f, static_cast<double>(0.001f), "MOhm", 3600},
        {"logic", 7, 1.0f, 1000.0, "", 1200},
    };
    const std::vector<float> values = {0.1f,           -1.2345678f, 3.14159274f,
                                       kOverflowValue, 1.99999988f, 0.0f};
    for (const Recording& written : recordings) {
        SCOPED_TRACE(written.description);
        for (size_t i = 0; i < values.size(); ++i)
            (*samples)[i + 1] = values[i];
        WriteMeasurementFile(3, written, *samples);
        std::vector<std::string> lines = run_program::CrLfLines(run_program::ReadFile("M3.SAV"));
        ASSERT_EQ(lines.size(), 6 + values.size());

        auto loaded = std::make_unique<SampleBuffer>();
        Recording read;
        ReadMeasurementFile(3, *loaded, read);
        EXPECT_EQ(read.description, written.description);
        EXPECT_EQ(read.sampleEnd, written.sampleEnd);
        EXPECT_EQ(read.fullScale, written.fullScale);
        std::string factorLine = lines[3];
        std::replace(factorLine.begin(), factorLine.end(), 'D', 'E'); // the double's exponent
        EXPECT_EQ(read.unitFactor, std::strtod(factorLine.c_str(), nullptr));
        EXPECT_EQ(read.unitText, written.unitText);
        EXPECT_EQ(read.timePerPage, written.timePerPage);
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(lines[6 + i]);
            EXPECT_EQ((*loaded)[i + 1], std::strtof(lines[6 + i].c_str(), nullptr));
        }
    }
}

// The factor of the prefix M is carried in all its double digits; it reads back as the double
// nearest 1.000000047497451E-03.
TEST_F(MeasurementFileTest, MegaFactorReadsBackAsTheNearestDouble) {
    WriteMeasurementFile(4, Recording{"M", 1, 1.0f, static_cast<double>(0.001f), "MOhm", 360},
                         *samples);
    Recording read;
    ReadMeasurementFile(4, *samples, read);
    EXPECT_EQ(read.unitFactor, 1.000000047497451e-03);
}

// Reading files written elsewhere: by hand, cut short, damaged.
TEST_F(MeasurementFileTest, ReadsHandWrittenAndDamagedFiles) {
    struct Case {
        const char* what;
        std::string file;
        int16_t errorCode;        // 0: read without an error
        int16_t sampleEnd;        // when read
        std::vector<float> slots; // slots 1, 2, ... as read (the rest untouched)
    };
    const std::string header = "d\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n";
    const std::vector<Case> cases = {
        {"ends among the samples", header + " 1.5 \r\n", 0, 3, {1.5f, -9.0f}},
        {"ends right after the header", header, 0, 3, {-9.0f, -9.0f}},
        {"last sample without CR LF", header + " 1.5 \r\n 2.5", 0, 3, {1.5f, 2.5f, -9.0f}},
        {"lines after the announced samples",
         header + " 1 \r\n 2 \r\n 3 \r\n 4 \r\n",
         0,
         3,
         {1.0f, 2.0f, -9.0f}},
        {"ends inside the header", "d\r\n 3 \r\n 2 \r\n", 62, 0, {}},
        {"ends after the unit", "d\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n", 62, 0, {}},
        {"empty file", "", 62, 0, {}},
        {"letters for numbers read as 0",
         "d\r\nabc\r\n 2 \r\n 1000 \r\nV\r\nxyz\r\n",
         0,
         1,
         {-9.0f}},
        {"a letter among the samples", header + "x\r\n 2 \r\n", 0, 3, {0.0f, 2.0f, -9.0f}},
        {"sampleEnd below 1", "d\r\n-5 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n 1 \r\n", 0, 1, {-9.0f}},
        {"sampleEnd 0", "d\r\n 0 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n 1 \r\n", 0, 1, {-9.0f}},
        {"sampleEnd beyond 16 bits", "d\r\n 40000 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n", 6, 0, {}},
        {"timePerPage beyond 16 bits", "d\r\n 2 \r\n 2 \r\n 1000 \r\nV\r\n-99999 \r\n", 6, 0, {}},
        {"a type mark that does not fit", header + " 12.5%\r\n", 13, 0, {}},
        {"a sample beyond the double range", header + " 1E+999 \r\n", 6, 0, {}},
        {"a sample beyond the single range", header + " 1E+39 \r\n", 6, 0, {}},
        {"Ctrl+Z among the samples", header + " 1 \r\n\x1a 2 \r\n", 0, 3, {1.0f, -9.0f}},
        {"Ctrl+Z inside the header", "d\r\n 3 \r\n\x1a 2 \r\n", 62, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        samples->fill(-9.0f);
        run_program::WriteFile("M9.SAV", c.file);
        Recording read;
        int16_t code = ErrorCodeOf([&] { ReadMeasurementFile(9, *samples, read); });
        EXPECT_EQ(code, c.errorCode);
        if (c.errorCode != 0) continue;
        EXPECT_EQ(read.sampleEnd, c.sampleEnd);
        for (size_t i = 0; i < c.slots.size(); ++i)
            EXPECT_EQ((*samples)[i + 1], c.slots[i]);
        EXPECT_EQ((*samples)[0], -9.0f) << "slot 0 is never written";
    }
}

// A count beyond the buffer is kept within 1 to 9901; the file can hold more lines than the
// buffer has slots.
TEST_F(MeasurementFileTest, SampleEndBeyondTheBufferIsKeptWithinIt) {
    std::string file = "big\r\n 20000 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n";
    for (int i = 1; i <= 10050; ++i)
        file += " " + std::to_string(i) + " \r\n";
    run_program::WriteFile("M1.SAV", file);
    struct Guarded {
        SampleBuffer buffer;
        std::array<float, 200> guard;
    };
    auto loaded = std::make_unique<Guarded>();
    loaded->buffer.fill(-9.0f);
    loaded->guard.fill(-9.0f);
    Recording read;
    ReadMeasurementFile(1, loaded->buffer, read);
    EXPECT_EQ(read.sampleEnd, kSampleSlots);
    EXPECT_EQ(loaded->buffer[9900], 9900.0f);
    for (float slot : loaded->guard)
        ASSERT_EQ(slot, -9.0f) << "written past the buffer";
}

TEST_F(MeasurementFileTest, MissingFileRaises53) {
    Recording read;
    EXPECT_EQ(ErrorCodeOf([&] { ReadMeasurementFile(8, *samples, read); }), 53);
    EXPECT_EQ(ErrorCodeOf([] { ReadDescription(8); }), 53);
}

TEST_F(MeasurementFileTest, ReadDescriptionReadsTheWholeFirstLine) {
    struct Case {
        std::string file, description;
        int16_t errorCode;
    };
    const std::vector<Case> cases = {
        {"  Test, \"1\" \r\n 2 \r\n", "  Test, \"1\" ", 0},
        {"\r\n 2 \r\n", "", 0},
        {"only a line", "only a line", 0},
        {"", "", 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        run_program::WriteFile("M6.SAV", c.file);
        std::string description;
        EXPECT_EQ(ErrorCodeOf([&] { description = ReadDescription(6); }), c.errorCode);
        EXPECT_EQ(description, c.description);
    }
}

// A file as the DOS-era program left it: CP437 bytes in the description, the factor in its
// double form with D, an overload sample and a Ctrl+Z after the last line.
TEST_F(MeasurementFileTest, DosEraFileLoadsUnchanged) {
    fs::copy_file(fs::path(TRACELOG_FIXTURES) / "M1.SAV", "M1.SAV");
    Recording read;
    ReadMeasurementFile(1, *samples, read);
    EXPECT_EQ(read.description, "Pr\x81"
                                "fstand 3, R\x94hre \xab"
                                "A, 20\xf8"
                                "C");
    EXPECT_EQ(read.sampleEnd, 6);
    EXPECT_EQ(read.fullScale, 4000.0f);
    EXPECT_EQ(read.unitFactor, 1.000000047497451e-03);
    EXPECT_EQ(read.unitText, "MOhm");
    EXPECT_EQ(read.timePerPage, 1200);
    const std::vector<float> expected = {1250.0f, 0.125f, kOverflowValue, 2.5e-7f, -3.0f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*samples)[i + 1], expected[i]);
    EXPECT_EQ(ReadDescription(1), read.description);
}

// A Ctrl+Z would end the file for every reader: a description with one is saved with a
// space in its place, so the recording stays readable.
TEST_F(MeasurementFileTest, CtrlZInADescriptionKeepsTheFileReadable) {
    (*samples)[1] = 4.5f;
    WriteMeasurementFile(1,
                         Recording{"a\x1a"
                                   "b",
                                   2, 2.0f, 1000.0, "V", 360},
                         *samples);
    Recording read;
    ReadMeasurementFile(1, *samples, read);
    EXPECT_EQ(read.description, "a b");
    EXPECT_EQ(read.sampleEnd, 2);
    EXPECT_EQ((*samples)[1], 4.5f);
}

// Saving never destroys the file it replaces.

// Sets one fault of every output file for the length of a scope.
struct FaultGuard {
    explicit FaultGuard(OutputFaults faults) : before(gRuntime.outputFaults) {
        gRuntime.outputFaults = faults;
    }
    ~FaultGuard() { gRuntime.outputFaults = before; }
    OutputFaults before;
};

TEST_F(MeasurementFileTest, FailedSaveLeavesTheOldFileWhole) {
    struct Case {
        const char* what;
        OutputFaults faults;
        int16_t errorCode;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"disk full while writing",          {.failWriteWith = ENOSPC},  61},
        {"disk full at the flush",           {.failFsyncWith = ENOSPC},  61},
        {"quota exceeded",                   {.failWriteWith = EDQUOT},  61},
        {"disk full, named temporary file",  {.failUnnamedWith = EOPNOTSUPP, .failWriteWith = ENOSPC}, 61},
        {"write-protected folder",           {.failCreateWith = EROFS},  70},
        {"no permission to create",          {.failCreateWith = EACCES}, 70},
        {"write-protected at the rename",    {.failUnnamedWith = EOPNOTSUPP, .failRenameWith = EROFS}, 70},
        {"drive gone while writing",         {.failWriteWith = EIO},     57},
    };
    // clang-format on
    (*samples)[1] = 1.25f;
    WriteMeasurementFile(1, Recording{"old", 2, 2.0f, 1000.0, "V", 360}, *samples);
    const std::string old = run_program::ReadFile("M1.SAV");
    for (int slot = 1; slot < kSampleSlots; ++slot)
        (*samples)[slot] = -0.5f * slot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FaultGuard guard(c.faults);
            EXPECT_EQ(ErrorCodeOf([&] {
                          WriteMeasurementFile(
                              1, Recording{"new", kSampleSlots, 5000.0f, 1000.0, "mV", 3600},
                              *samples);
                      }),
                      c.errorCode);
        }
        EXPECT_EQ(run_program::ReadFile("M1.SAV"), old);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"M1.SAV"}) << "a stray file is left";
    }
}

// A real write-protected folder (as root, permissions do not stop writes: the cases above
// stand in for it there).
TEST_F(MeasurementFileTest, ReadOnlyFolderRaises70) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    WriteMeasurementFile(1, Recording{"old", 1, 2.0f, 1000.0, "V", 360}, *samples);
    const std::string old = run_program::ReadFile("M1.SAV");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    int16_t code = ErrorCodeOf([&] {
        WriteMeasurementFile(1, Recording{"new", 1, 2.0f, 1000.0, "V", 360}, *samples);
    });
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(code, 70);
    EXPECT_EQ(run_program::ReadFile("M1.SAV"), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"M1.SAV"});
}

// The program killed in the middle of a save: M1.SAV is the old file or the whole new one,
// never a part, and no temporary file is left in sight.
TEST_F(MeasurementFileTest, KilledSaveLeavesAWholeFile) {
    (*samples)[1] = 1.25f;
    const Recording oldRecording{"old", 2, 2.0f, 1000.0, "V", 360};
    WriteMeasurementFile(1, oldRecording, *samples);
    const std::string old = run_program::ReadFile("M1.SAV");
    for (int slot = 1; slot < kSampleSlots; ++slot)
        (*samples)[slot] = 0.001f * slot;
    const Recording full{"full", kSampleSlots, 5000.0f, 1000.0, "mV", 3600};
    WriteMeasurementFile(2, full, *samples);
    const std::string whole = run_program::ReadFile("M2.SAV");

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;)
                    WriteMeasurementFile(1, full, *samples);
            } catch (...) {
            }
            _exit(1);
        }
        usleep(1000 * (round + 1)); // a different point of the save each round
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";

        const std::string bytes = run_program::ReadFile("M1.SAV");
        EXPECT_TRUE(bytes == old || bytes == whole) << bytes.size() << " bytes";
        // A kill between naming the finished file and the rename leaves it under a hidden
        // name, which the next start of the program removes.
        std::vector<std::string> shown = FolderEntries();
        std::erase_if(shown, [](const std::string& name) { return name[0] == '.'; });
        EXPECT_EQ(shown, (std::vector<std::string>{"M1.SAV", "M2.SAV"}));
        RemoveStaleTempFiles(".");
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"M1.SAV", "M2.SAV"}));
        auto loaded = std::make_unique<SampleBuffer>();
        Recording read;
        ReadMeasurementFile(1, *loaded, read);
        EXPECT_TRUE(read.sampleEnd == oldRecording.sampleEnd || read.sampleEnd == full.sampleEnd);
    }
}

} // namespace

// The next number skips every name that is taken in any case and of any kind, and leaves holes
// below the count alone; start-up's count stays within 0 to 25 and catches up with the run of
// files after it.
TEST_F(MeasurementFileTest, NextNumberAndCountFollowTheFolder) {
    auto touch = [](const std::string& name) { std::ofstream(name) << "x\r\n"; };
    touch("M2.SAV");
    touch("m4.sav");
    fs::create_directory("M5.SAV");
    fs::create_symlink("nowhere", "M6.SAV");
    EXPECT_EQ(NextFreeFileNumber(0), 1);
    EXPECT_EQ(NextFreeFileNumber(-5), 1);
    EXPECT_EQ(NextFreeFileNumber(1), 3);
    EXPECT_EQ(NextFreeFileNumber(3), 7);
    EXPECT_EQ(NextFreeFileNumber(24), 25);
    EXPECT_EQ(NextFreeFileNumber(25), 0);
    EXPECT_EQ(NextFreeFileNumber(40), 0);
    touch("M25.SAV");
    EXPECT_EQ(NextFreeFileNumber(24), 0) << "past 25: the overwrite picker";

    struct Case {
        int16_t read, counted;
    };
    // M1 is missing, M2 there, M3 missing, M4 to M6 there.
    for (const Case& c : {Case{-1, 0}, Case{-5, 0}, Case{0, 0}, Case{1, 2}, Case{3, 6}, Case{7, 7},
                          Case{40, 25}, Case{25, 25}}) {
        int16_t count = c.read;
        CountSavedFiles(count);
        EXPECT_EQ(count, c.counted) << "read " << c.read;
    }
}
