// Text files of items: the item readers over file bytes, the number round trip, and output
// files that replace the old file only when complete.
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/runtime_state.h"
#include "runtime/text_file.h"
#include "support/error_code.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

InputTextFile FileOf(std::string_view bytes) {
    InputTextFile file;
    file.bytes = std::string(bytes);
    return file;
}

TEST(ReadIntegerItem, ItemsAndWhereTheyLeaveTheReadPosition) {
    struct Case {
        std::string_view bytes;
        int16_t value;
        size_t positionAfter;
    };
    using namespace std::string_view_literals;
    // clang-format off
    const Case cases[] = {
        {" 360 \r\n 5 \r\n"sv, 360, 7},   // the next line starts at byte 7
        {"2.5\r\n"sv,          2,   5},
        {"3.5\r\n"sv,          4,   5},
        {"-2.5"sv,             -2,  4},
        {"\r\n7"sv,            0,   2},   // an empty line reads as 0 and is consumed
        {"abc\r\n"sv,          0,   5},
        {"1,2"sv,              1,   2},
        {"  12   ,x"sv,        12,  8},
        {"1 2"sv,              1,   2},   // "2" is left for the next read
        {"1\n2 \r\n"sv,        12,  6},   // a line feed inside the item is a blank
        {"1\0" "2\r\n"sv,      12,  5},   // NUL bytes are dropped
        {"7\x1a" "8"sv,        7,   1},   // Ctrl+Z ends the file and stays
        {"&H10\r\n"sv,         16,  6},
        {"5\r"sv,              5,   2},
        {"5\r\r\n"sv,          5,   2},   // one line end only
        {"-32768 \r\n"sv,      -32768, 9},
        {"32767.4"sv,          32767, 7},
        {"\t9\r\n"sv,          9,   4},
    };
    // clang-format on
    for (const Case& c : cases) {
        InputTextFile file = FileOf(c.bytes);
        EXPECT_EQ(ReadIntegerItem(file), c.value) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(file.position, c.positionAfter) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(NumberItems, Failures) {
    struct Case {
        std::string_view bytes;
        int integerCode; // ReadIntegerItem
        int doubleCode;  // ReadDoubleItem: no 16-bit limit
    };
    using namespace std::string_view_literals;
    // clang-format off
    const Case cases[] = {
        {"40000\r\n"sv, 6,  0},
        {"-32769"sv,    6,  0},
        {"32767.5"sv,   6,  0},
        {"1e400"sv,     6,  6},
        {""sv,          62, 62},
        {"    "sv,      62, 62},
        {"\x1a" "5"sv,  62, 62},
        {" 12.5%"sv,    13, 13},
    };
    // clang-format on
    for (const Case& c : cases) {
        InputTextFile file = FileOf(c.bytes);
        EXPECT_EQ(ErrorCodeOf([&] { ReadIntegerItem(file); }), c.integerCode)
            << testing::PrintToString(std::string(c.bytes));
        InputTextFile again = FileOf(c.bytes);
        EXPECT_EQ(ErrorCodeOf([&] { ReadDoubleItem(again); }), c.doubleCode)
            << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(ReadSingleItem, NarrowsTheDouble) {
    struct Case {
        const char* bytes;
        float value;
    };
    // clang-format off
    const Case cases[] = {
        {" 1.5 \r\n",       1.5f},
        {" 1E+09 \r\n",     1000000000.0f},
        {" .0000015 \r\n",  0.0000015f},
        {"-7.8125E-04",     -0.00078125f},
        {"3.4028235e38",    FLT_MAX},
        {"3.40282356e38",   FLT_MAX},    // above the largest single, still rounds to it
        {"1e-50",           0.0f},       // underflow is zero
    };
    // clang-format on
    for (const Case& c : cases) {
        InputTextFile file = FileOf(c.bytes);
        EXPECT_EQ(ReadSingleItem(file), c.value) << c.bytes;
    }
    InputTextFile tooLarge = FileOf("3.4028236e38");
    EXPECT_EQ(ErrorCodeOf([&] { ReadSingleItem(tooLarge); }), 6);
    InputTextFile empty = FileOf("");
    EXPECT_EQ(ErrorCodeOf([&] { ReadSingleItem(empty); }), 62);
}

TEST(ReadDoubleItem, UnitFactorLine) {
    InputTextFile file = FileOf(" 1.000000047497451D-03 \r\n mV\r\n");
    EXPECT_EQ(ReadDoubleItem(file), 0.001000000047497451);
    EXPECT_EQ(file.position, 25u);
    EXPECT_EQ(ReadTextItem(file), "mV");
}

TEST(ReadTextItem, Items) {
    struct Case {
        std::string_view bytes;
        std::vector<std::string> items; // successive reads
        size_t positionAfter;
    };
    using namespace std::string_view_literals;
    // clang-format off
    const Case cases[] = {
        {"  mV  \r\n"sv,              {"mV"},             8},
        {"a,b\r\n"sv,                 {"a", "b"},         5},
        {"\r\nX"sv,                   {"", "X"},          3},
        {"\"a,b\"  ,c"sv,             {"a,b", "c"},       9},
        {"\"x\r\ny\"\r\nz"sv,         {"x\r\ny", "z"},    9},
        {"\"open"sv,                  {"open"},           5},
        {"\"q\" rest"sv,              {"q", "rest"},      8},
        {"\tmV\r\n"sv,                {"mV"},             5},
        {" \t\t mV \r\n"sv,           {" mV"},            9},   // tabs go, a space after them stays
        {"\t \t\r\n"sv,               {" \t"},            5},
        {"\t\t  \r\n"sv,              {""},               6},
        {"m\nV\0\r\n"sv,              {"mV"},             6},
        {"say \"hi\"\r\n"sv,          {"say \"hi\""},     10},
        {"ab\x1a" " cd"sv,            {"ab"},             2},
        {"kHz"sv,                     {"kHz"},            3},
        {"  ,x"sv,                    {"", "x"},          4},
    };
    // clang-format on
    for (const Case& c : cases) {
        InputTextFile file = FileOf(c.bytes);
        for (const std::string& expected : c.items)
            EXPECT_EQ(ReadTextItem(file), expected) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(file.position, c.positionAfter) << testing::PrintToString(std::string(c.bytes));
    }
    for (std::string_view bytes : {""sv, "   "sv, "\x1a"sv}) {
        InputTextFile file = FileOf(bytes);
        EXPECT_EQ(ErrorCodeOf([&] { ReadTextItem(file); }), 62);
    }
}

TEST(ReadWholeLine, Lines) {
    struct Case {
        std::string_view bytes;
        std::vector<std::string> lines;
        size_t positionAfter;
    };
    using namespace std::string_view_literals;
    // clang-format off
    const Case cases[] = {
        {"  Test, 1 \r\nnext"sv,   {"  Test, 1 ", "next"}, 16},
        {"a\nb\r\n"sv,             {"a\nb"},               5},
        {"a\0b\r\n"sv,             {"ab"},                 5},
        {"\r\n\r\n"sv,             {"", ""},               4},
        {"\"quoted\",x\r"sv,       {"\"quoted\",x"},       11},
        {"x\x1ay"sv,               {"x"},                  1},
        {"cr\r\rlf"sv,             {"cr", "", "lf"},       6},
    };
    // clang-format on
    for (const Case& c : cases) {
        InputTextFile file = FileOf(c.bytes);
        for (const std::string& expected : c.lines)
            EXPECT_EQ(ReadWholeLine(file), expected)
                << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(file.position, c.positionAfter) << testing::PrintToString(std::string(c.bytes));
    }
    InputTextFile empty = FileOf("");
    EXPECT_EQ(ErrorCodeOf([&] { ReadWholeLine(empty); }), 62);
}

TEST(AtEndOfFile, EndAndCtrlZ) {
    using namespace std::string_view_literals;
    InputTextFile settings = FileOf(" 1 \r\n 1 \r\n 0 \r\n");
    const int16_t expected[] = {1, 1, 0};
    for (int16_t value : expected) {
        EXPECT_EQ(AtEndOfFile(settings), 0);
        EXPECT_EQ(ReadIntegerItem(settings), value);
    }
    EXPECT_EQ(AtEndOfFile(settings), -1); // right after the last CR LF
    EXPECT_EQ(ErrorCodeOf([&] { ReadIntegerItem(settings); }), 62);

    // Ctrl+Z is the end and is never consumed, whatever follows it.
    InputTextFile dosFile = FileOf(" 5 \r\n\x1a 6 \r\n"sv);
    EXPECT_EQ(ReadSingleItem(dosFile), 5.0f);
    EXPECT_EQ(AtEndOfFile(dosFile), -1);
    EXPECT_EQ(ErrorCodeOf([&] { ReadSingleItem(dosFile); }), 62);
    EXPECT_EQ(ErrorCodeOf([&] { ReadWholeLine(dosFile); }), 62);
    EXPECT_EQ(dosFile.position, 5u);
    EXPECT_EQ(AtEndOfFile(dosFile), -1);

    InputTextFile nul = FileOf("\0"sv);
    EXPECT_EQ(AtEndOfFile(nul), 0);
    EXPECT_EQ(ReadSingleItem(nul), 0.0f);
    EXPECT_EQ(AtEndOfFile(nul), -1);
}

// The decimal text of a number item as a C library reader takes it.
std::string CText(const std::string& item) {
    std::string text = item;
    for (char& c : text)
        if (c == 'D' || c == 'E') c = 'e';
    return text;
}

// How many significant digits the shortest decimal that identifies the single has.
size_t ShortestDigitCount(float value) {
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
            .ptr;
    const std::string_view mantissa =
        std::string_view(text, end - text).substr(0, std::string_view(text, end - text).find('e'));
    return mantissa.size() - (mantissa.find('.') == std::string_view::npos ? 0 : 1);
}

TEST(NumberItems, RoundTripOfRandomSingles) {
    std::mt19937 random(20240611);
    int exactChecks = 0;
    for (int i = 0; i < 200000; ++i) {
        // Any finite single: random sign, exponent and fraction bits.
        uint32_t bits = static_cast<uint32_t>(random());
        if ((bits & 0x7F800000u) == 0x7F800000u) continue;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const std::string item = PrintedNumber(value);
        InputTextFile file = FileOf(item + "\r\n");
        const float read = ReadSingleItem(file);
        ASSERT_EQ(file.position, file.bytes.size()) << item;
        // The single nearest the written 7-digit decimal.
        const float nearest = static_cast<float>(std::strtod(CText(item).c_str(), nullptr));
        ASSERT_EQ(read, nearest) << item;
        // Where 7 digits identify the single, it comes back exactly.
        if (ShortestDigitCount(value) <= 7) {
            ASSERT_EQ(read, value) << item;
            ++exactChecks;
        }
    }
    EXPECT_GT(exactChecks, 0);
    // The overload value survives unchanged.
    InputTextFile overflow = FileOf(PrintedNumber(1000000000.0f) + "\r\n");
    EXPECT_EQ(overflow.bytes, " 1E+09 \r\n");
    EXPECT_EQ(ReadSingleItem(overflow), 1000000000.0f);
}

TEST(NumberItems, RoundTripOfRandomDoubles) {
    std::mt19937_64 random(987654321);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) continue;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const std::string item = PrintedNumber(value);
        InputTextFile file = FileOf(item + "\r\n");
        const double read = ReadDoubleItem(file);
        ASSERT_EQ(read, std::strtod(CText(item).c_str(), nullptr)) << item;
        // 16 digits: off by at most half a unit of the 16th digit, plus the reader's rounding.
        const double magnitude = std::fabs(value);
        const double ulp = magnitude - std::nextafter(magnitude, 0.0);
        ASSERT_LE(std::fabs(read - value), magnitude * 5e-16 + 2 * ulp + DBL_TRUE_MIN) << item;
    }
    // Doubles that need at most 16 digits come back exactly.
    const double exact[] = {0.1, 1.0 / 3.0, 1000000000.0, 0.001000000047497451, 1e300, 5e-324};
    for (double value : exact) {
        InputTextFile file = FileOf(PrintedNumber(value) + "\r\n");
        EXPECT_EQ(ReadDoubleItem(file), value) << PrintedNumber(value);
    }
}

// Each file test runs in a fresh folder of its own.
class TextFileFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder = run_program::MakeTempDir("text_file");
        ASSERT_FALSE(folder.empty());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder);
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        InputTextFile file;
        OpenInputFile(path, file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
        return file.bytes;
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string folder;
    std::filesystem::path previous;
};

TEST_F(TextFileFolder, OpenInputFile) {
    Write("Tracelog.CFG", " 2 \r\n 2 \r\n 5 \r\n");
    InputTextFile file;
    file.position = 3;
    OpenInputFile("Tracelog.CFG", file, kSettingsFileLimit, ErrorCode::kFileNotFound);
    EXPECT_EQ(file.bytes, " 2 \r\n 2 \r\n 5 \r\n");
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(ErrorCodeOf([&] {
                  OpenInputFile("M1.SAV", file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
              }),
              53);
    EXPECT_EQ(ErrorCodeOf([&] {
                  OpenInputFile("nowhere/M1.SAV", file, kMeasurementFileLimit,
                                ErrorCode::kInputPastEnd);
              }),
              53);
}

// Only a regular file of at most the cap is read; anything else in its place raises the code the
// caller gives, at once and without reading it: a FIFO with no writer, a folder, a device behind
// a link (also in another letter case), a file one byte over the cap.
TEST_F(TextFileFolder, OnlyRegularFilesUpToTheirCapAreRead) {
    constexpr size_t kCap = 1000;
    ASSERT_EQ(mkfifo("fifo.SAV", 0644), 0);
    std::filesystem::create_directory("folder.SAV");
    std::filesystem::create_symlink("/dev/zero", "zero.SAV");
    std::filesystem::create_symlink("/dev/zero", "m9.sav");
    Write("over.SAV", std::string(kCap + 1, 'x'));
    Write("cap.SAV", std::string(kCap, 'x'));
    for (const char* name : {"fifo.SAV", "folder.SAV", "zero.SAV", "M9.SAV", "over.SAV"}) {
        SCOPED_TRACE(name);
        InputTextFile file;
        EXPECT_EQ(ErrorCodeOf([&] { OpenInputFile(name, file, kCap, ErrorCode::kInputPastEnd); }),
                  62);
        EXPECT_EQ(ErrorCodeOf([&] { OpenInputFile(name, file, kCap, ErrorCode::kFileNotFound); }),
                  53);
        EXPECT_TRUE(file.bytes.empty());
    }
    InputTextFile file;
    OpenInputFile("cap.SAV", file, kCap, ErrorCode::kInputPastEnd);
    EXPECT_EQ(file.bytes.size(), kCap);
    // A kernel file claims a size of 0 and holds more: the cap still holds.
    EXPECT_EQ(ErrorCodeOf([&] { OpenInputFile("/proc/self/maps", file, 16, 62); }), 62);
}

TEST_F(TextFileFolder, NameTakenInAnyLetterCaseAndOfAnyKind) {
    Write("m1.sav", "a");
    std::filesystem::create_directory("M2.SAV");
    ASSERT_EQ(mkfifo("M3.sav", 0644), 0);
    std::filesystem::create_symlink("nowhere", "M4.SAV"); // a dangling link
    Write("M15.SAV", "b");
    for (const char* name : {"M1.SAV", "M2.SAV", "M3.SAV", "M4.SAV", "m15.SaV"})
        EXPECT_TRUE(NameTakenInAnyCase(name)) << name;
    for (const char* name : {"M5.SAV", "M1.SA", "M1", "M11.SAV", "nowhere/M1.SAV"})
        EXPECT_FALSE(NameTakenInAnyCase(name)) << name;
}

TEST_F(TextFileFolder, NamesFromADosDiskAreFoundInAnyCase) {
    Write("TRACELOG.CFG", " 2 \r\n 1 \r\n 3 \r\n");
    Write("m1.sav", "from DOS\r\n");
    std::filesystem::create_directory("sub");
    Write("sub/M2.sav", "in a folder\r\n");
    EXPECT_EQ(Read("Tracelog.CFG"), " 2 \r\n 1 \r\n 3 \r\n");
    EXPECT_EQ(Read("M1.SAV"), "from DOS\r\n");
    EXPECT_EQ(Read("sub/M2.SAV"), "in a folder\r\n");
    // The exact name wins; two names that differ only in case leave it open which is meant.
    Write("M1.SAV", "exact\r\n");
    EXPECT_EQ(Read("M1.SAV"), "exact\r\n");
    Write("m3.SAV", "a");
    Write("M3.sav", "b");
    InputTextFile file;
    EXPECT_EQ(ErrorCodeOf([&] {
                  OpenInputFile("M3.SAV", file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
              }),
              53);
    EXPECT_EQ(ErrorCodeOf([&] {
                  OpenInputFile("M4.SAV", file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
              }),
              53);
}

TEST_F(TextFileFolder, WritesLinesAndReplacesOnlyAtCommit) {
    Write("M1.SAV", "old contents\r\n");
    {
        OutputTextFile out;
        CreateOutputFile("M1.SAV", out);
        WriteLine(out, "Battery test, 2nd");
        WriteLine(out, PrintedNumber(int16_t{3}));
        WriteLine(out, PrintedNumber(0.0000015f));
        WriteLine(out, PrintedNumber(0.0010000000474974513));
        WriteLine(out, "");
        EXPECT_EQ(Read("M1.SAV"), "old contents\r\n"); // untouched until the commit
        CommitOutputFile(out);
    }
    const std::string expected =
        "Battery test, 2nd\r\n 3 \r\n .0000015 \r\n 1.000000047497451D-03 \r\n\r\n";
    EXPECT_EQ(Read("M1.SAV"), expected);
    EXPECT_EQ(Entries(), std::set<std::string>{"M1.SAV"});

    // And it reads back item by item.
    InputTextFile file;
    OpenInputFile("M1.SAV", file, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
    EXPECT_EQ(ReadWholeLine(file), "Battery test, 2nd");
    EXPECT_EQ(ReadIntegerItem(file), 3);
    EXPECT_EQ(ReadSingleItem(file), 0.0000015f);
    EXPECT_EQ(ReadDoubleItem(file), 0.001000000047497451);
    EXPECT_EQ(ReadTextItem(file), "");
    EXPECT_EQ(AtEndOfFile(file), -1);
}

TEST_F(TextFileFolder, SettingsFileBytes) {
    OutputTextFile out;
    CreateOutputFile("Tracelog.CFG", out);
    for (int16_t value : {int16_t{1}, int16_t{1}, int16_t{0}})
        WriteLine(out, PrintedNumber(value));
    CommitOutputFile(out);
    EXPECT_EQ(Read("Tracelog.CFG"), std::string(" 1 \r\n 1 \r\n 0 \r\n"));
}

TEST_F(TextFileFolder, LargeFileAndNamedFallback) {
    for (int fallback = 0; fallback < 2; ++fallback) {
        gRuntime.outputFaults.failUnnamedWith = fallback ? EOPNOTSUPP : 0;
        std::string expected;
        OutputTextFile out;
        CreateOutputFile("M3.SAV", out);
        // Only the named fallback shows in the folder while writing.
        EXPECT_EQ(Entries().count("M3.SAV") + (fallback ? 1 : 0), Entries().size()) << fallback;
        for (int i = 1; i <= 9900; ++i) {
            const std::string item = PrintedNumber(static_cast<float>(i) / 7.0f);
            WriteLine(out, item);
            expected += item + "\r\n";
        }
        CommitOutputFile(out);
        EXPECT_EQ(Read("M3.SAV"), expected) << fallback;
        EXPECT_EQ(Entries(), std::set<std::string>{"M3.SAV"}) << fallback;
    }
}

TEST_F(TextFileFolder, UncommittedFileLeavesNothingBehind) {
    Write("M1.SAV", "keep me\r\n");
    for (int fallback = 0; fallback < 2; ++fallback) {
        gRuntime.outputFaults.failUnnamedWith = fallback ? EOPNOTSUPP : 0;
        {
            OutputTextFile out;
            CreateOutputFile("M1.SAV", out);
            WriteLine(out, "half a file");
        }
        EXPECT_EQ(Read("M1.SAV"), "keep me\r\n");
        EXPECT_EQ(Entries(), std::set<std::string>{"M1.SAV"});
    }
}

TEST_F(TextFileFolder, FailuresKeepTheOldFile) {
    struct Case {
        const char* what;
        int OutputFaults::*fault;
        int err;
        int errorCode;
        bool largeFile; // enough lines that a write happens before the commit
    };
    // clang-format off
    const Case cases[] = {
        {"disk full on write",      &OutputFaults::failWriteWith,  ENOSPC, 61, false},
        {"quota on write",          &OutputFaults::failWriteWith,  EDQUOT, 61, true},
        {"I/O error on write",      &OutputFaults::failWriteWith,  EIO,    57, false},
        {"I/O error on fsync",      &OutputFaults::failFsyncWith,  EIO,    57, false},
        {"disk full on fsync",      &OutputFaults::failFsyncWith,  ENOSPC, 61, false},
        {"read-only on rename",     &OutputFaults::failRenameWith, EROFS,  70, false},
        {"read-only on create",     &OutputFaults::failCreateWith, EROFS,  70, false},
        {"no permission on create", &OutputFaults::failCreateWith, EACCES, 70, false},
        {"drive gone on create",    &OutputFaults::failCreateWith, ENXIO,  71, false},
        {"I/O error on create",     &OutputFaults::failCreateWith, EIO,    71, false},
        {"no unnamed file allowed", &OutputFaults::failUnnamedWith, EACCES, 70, false},
    };
    // clang-format on
    const std::string old = "Old description\r\n 2 \r\n";
    for (int fallback = 0; fallback < 2; ++fallback) {
        for (const Case& c : cases) {
            if (fallback && c.fault == &OutputFaults::failUnnamedWith) continue;
            Write("M1.SAV", old);
            if (fallback) gRuntime.outputFaults.failUnnamedWith = EOPNOTSUPP;
            gRuntime.outputFaults.*c.fault = c.err;
            OutputTextFile out;
            const int code = ErrorCodeOf([&] {
                CreateOutputFile("M1.SAV", out);
                const int lines = c.largeFile ? 20000 : 3;
                for (int i = 0; i < lines; ++i)
                    WriteLine(out, PrintedNumber(1.5f));
                CommitOutputFile(out);
            });
            EXPECT_EQ(code, c.errorCode) << c.what << " fallback " << fallback;
            gRuntime.outputFaults.*c.fault = 0;
            gRuntime.outputFaults.failUnnamedWith = 0;
            EXPECT_EQ(Read("M1.SAV"), old) << c.what << " fallback " << fallback;
            EXPECT_EQ(Entries(), std::set<std::string>{"M1.SAV"}) << c.what;
        }
    }
}

TEST_F(TextFileFolder, MissingFolder) {
    OutputTextFile out;
    EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("gone/M1.SAV", out); }), 53);
}

TEST_F(TextFileFolder, ReadOnlyFolderAndFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions do not stop root; the injected EROFS and "
                        "EACCES cases of FailuresKeepTheOldFile cover the path";
    Write("M1.SAV", "old\r\n");
    ASSERT_EQ(chmod("M1.SAV", 0444), 0);
    OutputTextFile out;
    EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("M1.SAV", out); }), 70);
    ASSERT_EQ(chmod("M1.SAV", 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    for (int fallback = 0; fallback < 2; ++fallback) {
        gRuntime.outputFaults.failUnnamedWith = fallback ? EOPNOTSUPP : 0;
        EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("M1.SAV", out); }), 70) << fallback;
        EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("M2.SAV", out); }), 70) << fallback;
    }
    EXPECT_EQ(Read("M1.SAV"), "old\r\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"M1.SAV"});
}

TEST_F(TextFileFolder, KeepsThePermissionsOfTheReplacedFile) {
    Write("M1.SAV", "old\r\n");
    ASSERT_EQ(chmod("M1.SAV", 0640), 0);
    OutputTextFile out;
    CreateOutputFile("M1.SAV", out);
    WriteLine(out, "new");
    CommitOutputFile(out);
    struct stat info {};
    ASSERT_EQ(stat("M1.SAV", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Read("M1.SAV"), "new\r\n");
}

// A new name is taken in one step that fails when the name exists: a file made while the new
// one was written is never replaced, on every way a folder allows (an unnamed file linked to
// its name; a named temporary file renamed without replacing, or hard-linked where that rename
// is not known, or looked for and renamed where neither is), and nothing is left behind.
TEST_F(TextFileFolder, ANewNameTakenMeanwhileIsNeverReplaced) {
    struct Way {
        const char* name;
        int unnamed, noReplace, hardLink; // errnos injected: the way's steps missing
    };
    const Way ways[] = {
        {"an unnamed file, linked", 0, 0, 0},
        {"a named file, renamed without replacing", EOPNOTSUPP, 0, 0},
        {"a named file, hard-linked", EOPNOTSUPP, EINVAL, 0},
        {"a named file, looked for and renamed", EOPNOTSUPP, EINVAL, EPERM},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        gRuntime.outputFaults.failUnnamedWith = way.unnamed;
        gRuntime.outputFaults.failNoReplaceWith = way.noReplace;
        gRuntime.outputFaults.failHardLinkWith = way.hardLink;
        // Free: the file takes the name.
        {
            OutputTextFile out;
            CreateOutputFile("M4.SAV", out);
            WriteLine(out, "mine");
            CommitOutputFile(out, Naming::kNewName);
        }
        EXPECT_EQ(Read("M4.SAV"), "mine\r\n");
        // Taken while the file was written: 58, and the other file stays.
        OutputTextFile out;
        CreateOutputFile("M5.SAV", out);
        WriteLine(out, "mine");
        EXPECT_EQ(FinishOutputFile(out), ContentCheck("mine\r\n"));
        Write("M5.SAV", "someone else's\r\n");
        EXPECT_EQ(ErrorCodeOf([&] { NameOutputFile(out, Naming::kNewName); }), 58);
        EXPECT_EQ(Read("M5.SAV"), "someone else's\r\n");
        EXPECT_EQ(Entries(), (std::set<std::string>{"M4.SAV", "M5.SAV"}));
        std::filesystem::remove("M4.SAV");
        std::filesystem::remove("M5.SAV");
    }
    gRuntime.outputFaults = {};
}

// The check of the bytes written, taken piece by piece as they go out, is the check of the
// whole file.
TEST_F(TextFileFolder, TheCheckOfAFileIsThatOfItsBytes) {
    OutputTextFile out;
    CreateOutputFile("M1.SAV", out);
    std::string written;
    for (int i = 0; i < 20000; ++i) { // several writes of 64 KiB
        const std::string item = PrintedNumber(float(i) / 3.0f);
        WriteLine(out, item);
        written += item + "\r\n";
    }
    EXPECT_EQ(FinishOutputFile(out), ContentCheck(written));
    NameOutputFile(out, Naming::kReplace);
    EXPECT_EQ(ContentCheck(Read("M1.SAV")), ContentCheck(written));
    EXPECT_EQ(ContentCheck("456789", ContentCheck("123")), ContentCheck("123456789"));
}

// A name that is a symbolic link to a regular file (or to none yet) is written through: the
// target is replaced, with its temporary file beside it, and the link stays. A link to anything
// else is never written through. A target folder that cannot be written is the error of an
// unwritable file.
TEST_F(TextFileFolder, ALinkToAFileIsWrittenThrough) {
    std::filesystem::create_directory("kept");
    Write("kept/settings", "old\r\n");
    std::filesystem::create_symlink("kept/settings", "Tracelog.CFG");
    std::filesystem::create_symlink("kept/not-yet", "M1.SAV");
    std::filesystem::create_symlink("/dev/null", "M2.SAV");
    for (const char* name : {"Tracelog.CFG", "M1.SAV", "M2.SAV"}) {
        OutputTextFile out;
        CreateOutputFile(name, out);
        WriteLine(out, std::string("new ") + name);
        CommitOutputFile(out);
    }
    EXPECT_TRUE(std::filesystem::is_symlink("Tracelog.CFG"));
    EXPECT_EQ(Read("kept/settings"), "new Tracelog.CFG\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("M1.SAV"));
    EXPECT_EQ(Read("kept/not-yet"), "new M1.SAV\r\n");
    EXPECT_FALSE(std::filesystem::is_symlink("M2.SAV")) << "a device is never written through";
    EXPECT_EQ(Read("M2.SAV"), "new M2.SAV\r\n");
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator("kept"))
        kept.insert(entry.path().filename().string());
    EXPECT_EQ(kept, (std::set<std::string>{"settings", "not-yet"})) << "no temporary file left";

    // The target's folder read-only (as root, injected: permissions bind no root).
    if (geteuid() == 0) {
        gRuntime.outputFaults.failUnnamedWith = EACCES;
    } else {
        chmod("kept", 0555);
    }
    OutputTextFile out;
    EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("Tracelog.CFG", out); }), 70);
    chmod("kept", 0755);
    gRuntime.outputFaults = {};
    EXPECT_EQ(Read("kept/settings"), "new Tracelog.CFG\r\n");
}

// A folder removed while the program works in it is said as such, whatever the errno, when a
// file in it is written or read.
TEST_F(TextFileFolder, AWorkingFolderThatIsGoneIsSaidSo) {
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(folder + "/gone");
    OutputTextFile out;
    EXPECT_EQ(ErrorCodeOf([&] { CreateOutputFile("M1.SAV", out); }), 76);
    InputTextFile in;
    EXPECT_EQ(ErrorCodeOf([&] {
                  OpenInputFile("M1.SAV", in, kMeasurementFileLimit, ErrorCode::kInputPastEnd);
              }),
              76);
    std::filesystem::current_path(folder);
    EXPECT_EQ(FileErrorCode(".", ENOENT, true), 53) << "a folder that is there";
}

TEST(ItemSafeText, WhatTheItemReaderWouldStopAtOrMisreadBecomesAQuestionMark) {
    EXPECT_EQ(ItemSafeText("mV"), "mV");
    EXPECT_EQ(ItemSafeText("\"V"), "?V");
    EXPECT_EQ(ItemSafeText(",V"), "?V");
    EXPECT_EQ(ItemSafeText(std::string("\r\n\x1a\0\t\x7f", 6)), "??????");
    EXPECT_EQ(ItemSafeText("\xE6V \xEA"), "\xE6V \xEA") << "CP437 letters (\xE6 is mu) stay";
}

TEST_F(TextFileFolder, RemoveStaleTempFiles) {
    // clang-format off
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {".M1.SAV.tracelog-tmp-Ab12Cd",       true},
        {".Tracelog.CFG.tracelog-tmp-XXXXXX", true},
        {".M1.SAV.tracelog-tmp-Ab12",         false},   // not six characters
        {".M1.SAV.tracelog-tmp-Ab_2Cd",       false},
        {"M1.SAV.tracelog-tmp-Ab12Cd",        false},   // not hidden
        {".M1.SAV.tmp-Ab12Cd",                false},   // someone else's
        {"M1.SAV",                            false},
    };
    // clang-format on
    std::set<std::string> kept;
    for (const auto& f : files) {
        Write(f.name, "x");
        if (!f.removed) kept.insert(f.name);
    }
    std::filesystem::create_directory(".dir.tracelog-tmp-AAAAAA");
    kept.insert(".dir.tracelog-tmp-AAAAAA");
    RemoveStaleTempFiles(".");
    EXPECT_EQ(Entries(), kept);
    RemoveStaleTempFiles("no such folder"); // nothing to do, no failure
}

TEST(ErrorCodeForErrno, Mapping) {
    struct Case {
        int err;
        bool opening;
        int16_t code;
    };
    // clang-format off
    const Case cases[] = {
        {ENOENT, true, 53}, {ENOSPC, false, 61}, {EDQUOT, false, 61},
        {EROFS, true, 70},  {EACCES, true, 70},  {EPERM, false, 70},
        {ENXIO, true, 71},  {ENODEV, false, 71}, {EIO, true, 71},
        {EIO, false, 57},   {EISDIR, true, 57},  {EBADF, false, 57},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeForErrno(c.err, c.opening), c.code) << c.err;
}

} // namespace

namespace {

// The standard check values of CRC-32, and a change of one bit anywhere is seen.
TEST(ContentCheck, IsTheCrc32OfTheBytes) {
    struct Case {
        std::string bytes;
        uint32_t check;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {std::string("\0\0\0\0", 4), 0x2144DF1Cu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentCheck(c.bytes), c.check) << c.bytes;
    std::string file = " 1 \r\n 2 \r\n 0 \r\n";
    const uint32_t whole = ContentCheck(file);
    for (size_t i = 0; i < file.size(); ++i) {
        std::string changed = file;
        changed[i] = char(changed[i] ^ 0x10);
        EXPECT_NE(ContentCheck(changed), whole) << i;
    }
}

} // namespace
