// tracelog-export run as a user runs it: a measurement file in a fresh folder, the CSV read
// from standard output byte for byte and by Python's csv module as a user's script reads it,
// the summary as text and as JSON, the pages read back as screens (text cells and pixels), the
// plot's geometry and pixels away from its text (glyphs change with the font's version), and
// the messages and exit statuses of damaged files and wrong usage.
#include "files/time_file.h"
#include "runtime/text_file.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using screen_test::CellsText;

namespace {

using screen_test::kCursor;
using screen_test::kTrace;
using screen_test::Pixel;

// Six header lines, then the samples, each line ended by CR LF.
std::string MeasurementFile(const std::string& description, const std::string& sampleEnd,
                            const std::string& fullScale, const std::string& unitFactor,
                            const std::string& unitText, const std::string& timePerPage,
                            const std::vector<std::string>& samples) {
    std::string bytes;
    for (const std::string& line :
         {description, sampleEnd, fullScale, unitFactor, unitText, timePerPage})
        bytes += line + "\r\n";
    for (const std::string& s : samples)
        bytes += s + "\r\n";
    return bytes;
}

// The same with the count its samples make and a range of 2.
std::string MeasurementFile(const std::string& description, const std::string& unitFactor,
                            const std::string& unitText, int timePerPage,
                            const std::vector<std::string>& samples) {
    return MeasurementFile(description, " " + std::to_string(samples.size() + 1) + " ", " 2 ",
                           " " + unitFactor + " ", unitText,
                           " " + std::to_string(timePerPage) + " ", samples);
}

// 2026-12-26 14:03:00.250 in the tests' zone (CET, UTC+1).
constexpr int64_t kStart = 1798290180250;

class Export : public ::testing::Test {
  protected:
    void SetUp() override { dir = run_program::MakeTempDir("export"); }

    run_program::Result Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TRACELOG_EXPORT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program::Run(dir, argv);
    }
    void Write(const std::string& name, const std::string& bytes) {
        run_program::WriteFile(dir + "/" + name, bytes);
    }
    // M1.SAV and its time file beside it: the samples' offsets from kStart.
    void WriteTimed(const std::string& sav, const std::vector<int64_t>& offsets) {
        Write("M1.SAV", sav);
        auto times = std::make_unique<SampleTimes>();
        times->startUtcMillis = kStart;
        for (size_t i = 0; i < offsets.size(); ++i)
            times->offsetMillis[i + 1] = offsets[i];
        Write("M1.TIM", TimeFileText(ContentCheck(sav), int16_t(offsets.size() + 1), *times));
    }
    platform::Surface Page(const std::string& path) {
        platform::Surface surface;
        surface.pixels.fill(0);
        EXPECT_TRUE(screen_test::LoadSnapshot(dir + "/" + path, surface)) << path;
        return surface;
    }
    int Pages(const std::string& folder) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir + "/" + folder))
            count += entry.path().extension() == ".png";
        return count;
    }

    std::string dir;
};

// Four samples in volts at 495 s a page, so sample n stands n - 1 seconds after the first: a
// reading, a negative one, an overload and a zero. A file without a time file has no times.
const std::string kVoltFile = MeasurementFile("Bench, 3 V", " 5 ", " 2 ", " 1000 ", "V", " 495 ",
                                              {" 1.5E-03 ", "-2.5E-04 ", " 1E+09 ", " 0 "});
const std::string kCsvHeader = "sample,time,seconds,value,unit,overload\n";
const std::string kVoltCsv = kCsvHeader + "1,,0.000,1.5,V,0\n"
                                          "2,,1.000,-0.25,V,0\n"
                                          "3,,2.000,,V,1\n"
                                          "4,,3.000,0,V,0\n";

TEST_F(Export, CsvByteForByte) {
    struct Case {
        const char* what;
        std::string file;
        std::string csv;
    };
    const std::vector<Case> cases = {
        {"volts", kVoltFile, kVoltCsv},
        // The same recording as the DOS-era program wrote it: a CP437 description, the
        // number forms of that time and a Ctrl+Z after the last line.
        {"DOS-era file",
         MeasurementFile("Pr\x81"
                         "fstand 3, 20\xf8"
                         "C",
                         " 5 ", " 2 ", " 1000 ", "V", " 495 ",
                         {" .0015 ", "-.00025 ", " 1E+9 ", " 0 "}) +
             "\x1a",
         kVoltCsv},
        // M: the factor is 0.001 as a single, 1.0000000475E-03, so that the reading 1.5
        // would have been stored as 1499.9999, not as the 1500 of this file, which takes
        // 1.5000001; 1.25 gives 1250 back. 360 s a page: sample n at (n - 1) x 8/11 seconds,
        // to the millisecond.
        {"megohms",
         MeasurementFile("", " 4 ", " 4000 ", " 1.000000047497451D-03 ", "MOhm", " 360 ",
                         {" 1250 ", " 1500 ", "-3 "}),
         kCsvHeader + "1,,0.000,1.25,MOhm,0\n"
                      "2,,0.727,1.5000001,MOhm,0\n"
                      "3,,1.455,-0.0030000001,MOhm,0\n"},
        // 123.4 mV, not the 123.399994 of the single that the sample times 10^6 is.
        {"millivolts",
         MeasurementFile("", " 3 ", " 200 ", " 1000000 ", "mV", " 3600 ",
                         {" 1.234E-04 ", " 1.234E-04 "}),
         kCsvHeader + "1,,0.000,123.4,mV,0\n"
                      "2,,7.273,123.4,mV,0\n"},
        // Unit texts that CSV quotes (a comma, a quote) and one in CP437 (degrees).
        {"unit with a comma",
         MeasurementFile("", " 2 ", " 2 ", " 1000 ", "\"V,x\"", " 495 ", {" 1E-03 "}),
         kCsvHeader + "1,,0.000,1,\"V,x\",0\n"},
        {"unit with a quote",
         MeasurementFile("", " 2 ", " 2 ", " 1000 ", "a\"b", " 495 ", {" 1E-03 "}),
         kCsvHeader + "1,,0.000,1,\"a\"\"b\",0\n"},
        {"degrees",
         MeasurementFile("", " 2 ", " 2 ", " 1000 ",
                         "\xf8"
                         "C",
                         " 495 ", {" 2E-02 "}),
         kCsvHeader + "1,,0.000,20,\xc2\xb0"
                      "C,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("M7.SAV", c.file);
        const run_program::Result r = Run({"M7.SAV", "--csv"});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.csv);
    }
}

// Any name in any folder; the file from the DOS era that the load tests use.
TEST_F(Export, FileByPathInAnotherFolder) {
    const run_program::Result r =
        Run({std::string(TRACELOG_FIXTURES) + "/M1.SAV", "--csv"}); // 1200 s a page
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, kCsvHeader + "1,,0.000,1.25,MOhm,0\n"
                                  "2,,2.424,0.00012500001,MOhm,0\n"
                                  "3,,4.848,,MOhm,1\n"
                                  "4,,7.273,2.5e-10,MOhm,0\n"
                                  "5,,9.697,-0.0030000001,MOhm,0\n");
}

// 990 samples: the viewer reaches pages 1 to 3 at zoom 1 (page 3 holds slot 990 alone), and
// so many pictures are written. Slot n lies at x 40 + n on page 1 and x 40 + n - 495 on page
// 2; 1 V of the 2 V range is 90 pixels above y 205.
TEST_F(Export, PngPagesAreTheViewersPages) {
    std::vector<std::string> samples(990, " 0 ");
    samples[100 - 1] = " 1E-03 "; // page 1: x 140, y 115
    samples[700 - 1] = "-1E-03 "; // page 2: x 245, y 295
    samples[990 - 1] = " 5E-04 "; // page 2: x 534 (the last point), y 160
    Write("M2.SAV", MeasurementFile("Page test", " 991 ", " 2 ", " 1000 ", "V", " 360 ", samples));
    const run_program::Result r = Run({"M2.SAV", "--png", "pages"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Pages("pages"), 3);
    EXPECT_FALSE(fs::exists(dir + "/pages/page-04.png"));

    struct Point {
        int x, y, colour;
    };
    struct Case {
        const char* file;
        const char* pageText;
        std::vector<Point> points;
        bool traceRightOfTheCursor;
    };
    const Case cases[] = {
        {"pages/page-01.png",
         "Page:  1",
         {{140, 115, kTrace}, {139, 205, kTrace}, {141, 205, kTrace}},
         true},
        {"pages/page-02.png",
         "Page:  2",
         {{245, 295, kTrace}, {534, 160, kTrace}, {533, 205, kTrace}},
         true},
        // Slot 990 alone at x 40, under the white cursor line.
        {"pages/page-03.png", "Page:  3", {{40, 205, kCursor}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const platform::Surface page = Page(c.file);
        EXPECT_EQ(CellsText(page, 1, 11, 18), c.pageText);
        EXPECT_EQ(CellsText(page, 6, 70, 79), "Time: 6min");
        EXPECT_EQ(CellsText(page, 28, 6, 20), "Min:   -1.000 V");
        EXPECT_EQ(CellsText(page, 28, 30, 44), "Max:   +1.000 V");
        EXPECT_EQ(CellsText(page, 29, 1, 15), "     Page test ");
        EXPECT_EQ(CellsText(page, 30, 1, 15), "\x1b,\x1a=select page");
        for (int y = 25; y <= 385; ++y)
            ASSERT_EQ(Pixel(page, 40, y), kCursor) << "cursor at y " << y;
        for (const Point& p : c.points)
            EXPECT_EQ(Pixel(page, p.x, p.y), p.colour) << p.x << "," << p.y;
        bool trace = false;
        for (int y = 25; y <= 385; ++y)
            for (int x = 41; x <= 535; ++x)
                trace |= Pixel(page, x, y) == kTrace;
        EXPECT_EQ(trace, c.traceRightOfTheCursor);
    }
}

// The first picture is the program's own viewer after Load, pixel for pixel, but for the
// port after "Port:": a file does not record the port it was made on.
TEST_F(Export, FirstPageIsTheProgramsViewerScreen) {
    fs::copy_file(fs::path(TRACELOG_FIXTURES) / "M1.SAV", dir + "/M1.SAV");
    Write("Tracelog.CFG", " 1 \r\n 1 \r\n 1 \r\n");
    const run_program::Result program = run_program::RunScript(
        dir, "key Enter\nwait 1\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 1\n"
             "key Enter\nwait 1\nsnap viewer.png\n");
    ASSERT_EQ(program.exitStatus, 0) << program.err;
    const run_program::Result r = Run({"M1.SAV", "--png", "."});
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    const platform::Surface viewer = Page("viewer.png"), exported = Page("page-01.png");
    EXPECT_EQ(CellsText(viewer, 4, 70, 79), "Port: COM1");
    EXPECT_EQ(CellsText(exported, 4, 70, 79), "Port:     ");
    int differing = 0;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x) {
            const bool port = y >= 48 && y < 64 && x >= 600; // row 4 from column 76
            const size_t i = size_t(y) * platform::kScreenWidth + x;
            differing += !port && viewer.pixels[i] != exported.pixels[i];
        }
    EXPECT_EQ(differing, 0) << screen_test::ScreenDump(exported);
}

// Files the reader cannot take are reported in one line with exit status 1 and no output;
// damaged ones that it reads are exported as the viewer shows them.
TEST_F(Export, DamagedFiles) {
    const std::string header = "Damaged\r\n";
    struct Case {
        const char* what;
        std::string file; // "" for no file at all
        int exitStatus;
        std::string err;
        std::string csv; // after the header line
        int pages;
    };
    const std::string line1 = "1,,0.000,1,V,0\n"; // 1 V, the first sample
    const std::vector<Case> cases = {
        {"missing", "", 1, "tracelog-export: M3.SAV: file does not exist\n", "", 0},
        {"empty", "\x1a", 1, "tracelog-export: M3.SAV: file ends inside its header\n", "", 0},
        {"cut inside the header", header + " 6 \r\n 2 \r\n", 1,
         "tracelog-export: M3.SAV: file ends inside its header\n", "", 0},
        {"count beyond 16 bits", header + " 99999 \r\n 2 \r\n 1000 \r\nV\r\n 495 \r\n", 1,
         "tracelog-export: M3.SAV: a number in the file is out of range\n", "", 0},
        {"sample beyond a single",
         MeasurementFile("", " 3 ", " 2 ", " 1000 ", "V", " 495 ", {" 1E-03 ", " 1E+39 "}), 1,
         "tracelog-export: M3.SAV: a number in the file is out of range\n", "", 0},
        // Letters read as 0: no samples, a range and a factor of 0.
        {"letters for numbers",
         MeasurementFile("", " many ", " big ", " some ", "V", " 495 ", {" 1E-03 "}), 0, "", "", 1},
        {"count 0", MeasurementFile("", " 0 ", " 2 ", " 1000 ", "V", " 495 ", {" 1E-03 "}), 0, "",
         "", 1},
        {"count 30000, two samples",
         MeasurementFile("", " 30000 ", " 2 ", " 1000 ", "V", " 495 ", {" 1E-03 ", " 2E-03 "}), 0,
         "tracelog-export: M3.SAV: warning: the file announces 9900 samples but holds 2\n",
         line1 + "2,,1.000,2,V,0\n", 21},
        {"range 0", MeasurementFile("", " 2 ", " 0 ", " 1000 ", "V", " 495 ", {" 1E-03 "}), 0, "",
         line1, 1},
        // Pages that round to no minute (30 s and less) are shown as one minute long, and
        // timed so: 60 / 495 s a sample.
        {"time per page 0",
         MeasurementFile("", " 3 ", " 2 ", " 1000 ", "V", " 0 ", {" 1E-03 ", " 1E-03 "}), 0,
         "tracelog-export: M3.SAV: warning: a time per page of 0 s is taken as 60 s, as the "
         "viewer takes it\n",
         line1 + "2,,0.121,1,V,0\n", 1},
        {"time per page 7",
         MeasurementFile("", " 3 ", " 2 ", " 1000 ", "V", " 7 ", {" 1E-03 ", " 1E-03 "}), 0,
         "tracelog-export: M3.SAV: warning: a time per page of 7 s is taken as 60 s, as the "
         "viewer takes it\n",
         line1 + "2,,0.121,1,V,0\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir + "/M3.SAV");
        fs::remove_all(dir + "/pages");
        if (!c.file.empty()) Write("M3.SAV", c.file);

        const run_program::Result csv = Run({"M3.SAV", "--csv"});
        EXPECT_EQ(csv.exitStatus, c.exitStatus);
        EXPECT_EQ(csv.err, c.err);
        EXPECT_EQ(csv.out, c.exitStatus == 0 ? kCsvHeader + c.csv : "");

        const run_program::Result png = Run({"M3.SAV", "--png", "pages"});
        EXPECT_EQ(png.exitStatus, c.exitStatus);
        EXPECT_EQ(png.err, c.err);
        EXPECT_EQ(png.out, "");
        if (c.exitStatus == 0) {
            EXPECT_EQ(Pages("pages"), c.pages);
            const platform::Surface last =
                Page("pages/page-" + std::string(c.pages < 10 ? "0" : "") +
                     std::to_string(c.pages) + ".png");
            const std::string number = std::to_string(c.pages) + (c.pages < 10 ? " " : "");
            EXPECT_EQ(CellsText(last, 1, 11, 19), "Page:  " + number);
        }
    }
}

TEST_F(Export, UsageAndOutputFailures) {
    Write("M1.SAV", kVoltFile);
    Write("plain.txt", "not a folder");
    fs::create_directory(dir + "/folder.SAV");
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string errStart; // the first line of standard error
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{},                                  2, "tracelog-export: no file given"},
        {{"M1.SAV"},                          2, "tracelog-export: give one of --csv, --info, --json, --plot FILE and --png DIR"},
        {{"M1.SAV", "--csv", "--png", "d"},   2, "tracelog-export: give one of --csv, --info, --json, --plot FILE and --png DIR"},
        {{"M1.SAV", "--csv", "--info"},       2, "tracelog-export: give one of --csv, --info, --json, --plot FILE and --png DIR"},
        {{"M1.SAV", "--plot"},                2, "tracelog-export: option --plot needs a file"},
        {{"M1.SAV", "--csv", "--size", "800x400"}, 2, "tracelog-export: option --size goes with --plot"},
        {{"M1.SAV", "--plot", "p.png", "--size", "8193x800"}, 2, "tracelog-export: option --size needs WxH, each from 100 to 8192"},
        {{"M1.SAV", "--plot", "p.png", "--size", "800"},      2, "tracelog-export: option --size needs WxH, each from 100 to 8192"},
        {{"M1.SAV", "--plot", "p.png", "--size", "99x800"},   2, "tracelog-export: option --size needs WxH, each from 100 to 8192"},
        {{"M1.SAV", "--plot", "p.png", "--size", "800x-4"},   2, "tracelog-export: option --size needs WxH, each from 100 to 8192"},
        {{"M1.SAV", "--plot", "nofolder/p.png"}, 1, "tracelog-export: nofolder/p.png: cannot write the picture: error while writing to output stream"},
        {{"M1.SAV", "--info", "--json"},      0, ""},
        {{"M1.SAV", "--plot=p.png", "--size=8192x100"}, 0, ""},
        {{"M1.SAV", "--png"},                 2, "tracelog-export: option --png needs a folder"},
        {{"M1.SAV", "--png="},                2, "tracelog-export: option --png needs a folder"},
        {{"M1.SAV", "M2.SAV", "--csv"},       2, "tracelog-export: more than one file given"},
        {{"M1.SAV", "--svg"},                 2, "tracelog-export: unknown option --svg"},
        {{"M1.SAV", "--png", "plain.txt"},    1, "tracelog-export: plain.txt: is not a folder"},
        {{"folder.SAV", "--csv"},             1, "tracelog-export: folder.SAV: is a folder, not a measurement file"},
        {{"--csv", "M1.SAV"},                 0, ""},
        {{"M1.SAV", "--png=made"},            0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const run_program::Result r = Run(c.args);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.errStart);
        if (c.exitStatus == 2) {
            EXPECT_NE(r.err.find("Usage: tracelog-export FILE --csv"), std::string::npos);
        }
        if (c.exitStatus != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(Pages("made"), 1);

    const run_program::Result help = Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: tracelog-export FILE --csv\n", 0), 0u) << help.out;
}

// A name from a DOS disk is found in any letter case, as Load finds it; a FIFO found that way
// is still no measurement file.
TEST_F(Export, NameInAnyLetterCase) {
    Write("m7.sav", kVoltFile);
    const run_program::Result r = Run({"M7.SAV", "--csv"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, kVoltCsv);
    ASSERT_EQ(mkfifo((dir + "/m8.sav").c_str(), 0644), 0);
    const run_program::Result fifo = Run({"M8.SAV", "--csv"});
    EXPECT_EQ(fifo.exitStatus, 1);
    EXPECT_EQ(fifo.err,
              "tracelog-export: M8.SAV: is no regular file of at most 1 MiB, not a measurement "
              "file\n");
}

// Reads the CSV with Python's csv module and prints each row as the reader sees it: the
// sample, the time as UTC milliseconds (or "none"), the seconds in milliseconds, the value as
// a float (nan for an empty field), the unit and the overload flag.
const char* const kReader = R"(import csv, datetime, math, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
for r in rows:
    t = r['time']
    utc = round(datetime.datetime.fromisoformat(t).timestamp() * 1000) if t else 'none'
    value = float(r['value']) if r['value'] else math.nan
    print(r['sample'], utc, round(float(r['seconds']) * 1000), repr(value), r['unit'],
          int(r['overload']))
)";

std::string ReadBackWithPython(const std::string& dir, const std::string& csv) {
    run_program::WriteFile(dir + "/read.py", kReader);
    run_program::WriteFile(dir + "/out.csv", csv);
    const run_program::Result r = run_program::Run(dir, {"python3", "read.py", "out.csv"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return r.out;
}

TEST_F(Export, CsvReadsBackInACsvReaderOverloadsIncluded) {
    // Degrees Celsius (CP437 0xF8), samples 0.3 s and then irregularly apart, two overloads.
    const std::string sav =
        MeasurementFile("Oven, \"door\" open", "1000",
                        "\xf8"
                        "C",
                        360, {" 2.05E-02 ", " 1E+09 ", "-1.25E-03 ", " 1E+09 ", " 0 "});
    WriteTimed(sav, {0, 300, 600, 1714, 90000});
    const run_program::Result r = Run({"M1.SAV", "--csv"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sample,time,seconds,value,unit,overload");
    EXPECT_NE(r.out.find("\n1,2026-12-26T14:03:00.250+01:00,0.000,20.5,\xc2\xb0"
                         "C,0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBackWithPython(dir, r.out), "1 1798290180250 0 20.5 °C 0\n"
                                              "2 1798290180550 300 nan °C 1\n"
                                              "3 1798290180850 600 -1.25 °C 0\n"
                                              "4 1798290181964 1714 nan °C 1\n"
                                              "5 1798290270250 90000 0.0 °C 0\n");

    // Without its time file: nominal seconds (360 / 495 s a sample) and no time.
    fs::remove(dir + "/M1.TIM");
    const run_program::Result nominal = Run({"M1.SAV", "--csv"});
    EXPECT_EQ(ReadBackWithPython(dir, nominal.out), "1 none 0 20.5 °C 0\n"
                                                    "2 none 727 nan °C 1\n"
                                                    "3 none 1455 -1.25 °C 0\n"
                                                    "4 none 2182 nan °C 1\n"
                                                    "5 none 2909 0.0 °C 0\n");
}

TEST_F(Export, ATimeFileOfAnotherRecordingIsIgnoredWithOneLine) {
    const std::string sav = MeasurementFile("", "1000", "V", 495, {" 1E-03 ", " 2E-03 "});
    WriteTimed(sav, {0, 714});
    std::string other = sav;
    other.replace(other.find(" 2E-03 "), 7, " 3E-03 "); // the file changed after its save
    run_program::WriteFile(dir + "/M1.SAV", other);
    const run_program::Result r = Run({"M1.SAV", "--csv"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "tracelog-export: M1.TIM belongs to another measurement file; the times of "
                     "M1.SAV are not known\n");
    EXPECT_EQ(r.out, "sample,time,seconds,value,unit,overload\n1,,0.000,1,V,0\n2,,1.000,3,V,0\n");
}

TEST_F(Export, InfoAndJsonSayTheSameWithTimesAndWithout) {
    const std::string sav =
        MeasurementFile("Pr\x81"
                        "fstand \xab"
                        "A \"3\"",
                        "1000000", "mV", 720, {" 1E-04 ", " 2E-04 ", " 3E-04 "});
    WriteTimed(sav, {0, 1457, 3599999});
    run_program::Result info = Run({"M1.SAV", "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.out, "description: Prüfstand ½A \"3\"\n"
                        "unit: mV\n"
                        "samples: 3\n"
                        "start: 2026-12-26T14:03:00.250+01:00\n"
                        "end: 2026-12-26T15:03:00.249+01:00\n"
                        "duration: 3599.999\n"
                        "time_per_page: 720\n");
    run_program::Result json = Run({"M1.SAV", "--json"});
    EXPECT_EQ(json.out, "{\"description\": \"Prüfstand ½A \\\"3\\\"\", \"unit\": \"mV\", "
                        "\"samples\": 3, \"start\": \"2026-12-26T14:03:00.250+01:00\", "
                        "\"end\": \"2026-12-26T15:03:00.249+01:00\", \"duration\": 3599.999, "
                        "\"time_per_page\": 720}\n");
    EXPECT_EQ(Run({"M1.SAV", "--info", "--json"}).out, json.out);

    // A file of the DOS era: no start, no end; the duration nominal (2 x 720 / 495 s).
    fs::remove(dir + "/M1.TIM");
    info = Run({"M1.SAV", "--info"});
    EXPECT_NE(info.out.find("\nstart: \nend: \nduration: 2.909\n"), std::string::npos) << info.out;
    json = Run({"M1.SAV", "--json"});
    EXPECT_NE(json.out.find("\"start\": null, \"end\": null, \"duration\": 2.909,"),
              std::string::npos)
        << json.out;
    // Read by a JSON reader as it stands.
    run_program::WriteFile(dir + "/info.json", json.out);
    const run_program::Result parsed =
        run_program::Run(dir, {"python3", "-c",
                               "import json; d = json.load(open('info.json', encoding='utf-8')); "
                               "print(d['samples'], d['start'], d['duration'], d['description'])"});
    EXPECT_EQ(parsed.out, "3 None 2.909 Prüfstand ½A \"3\"\n") << parsed.err;
}

// A picture read back as RGB pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The colour at x, y as 0xRRGGBB.
    unsigned Pixel(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return unsigned(rgb[i]) << 16 | unsigned(rgb[i + 1]) << 8 | rgb[i + 2];
    }
    // Whether a pixel within a pixel of x, y is mostly of the trace's blue.
    bool TraceNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const unsigned p = Pixel(x + dx, y + dy);
                if ((p >> 16) < 0x60 && (p & 0xff) > 0x90) return true;
            }
        return false;
    }
    bool Red(int x, int y) const {
        const unsigned p = Pixel(x, y);
        return (p >> 16) > 0xb0 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) < 0x40;
    }
};

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        << image.message;
    return picture;
}

constexpr unsigned kWhite = 0xffffff, kBlack = 0x000000, kGridGrey = 0xd9d9d9;

// 101 samples, one a second (495 s a page), rising from -1 V to +1 V: the value axis runs
// from -1 to 1, so sample n lies at x 110 + 14.5 (n - 1) and y 720 - 330 (v + 1) in the default
// frame (x 110 to 1560, y 60 to 720). Samples 30 and 70 are overloads.
std::string RisingFile() {
    std::vector<std::string> samples;
    for (int n = 1; n <= 101; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, " %.6E ", (-1.0 + 0.02 * (n - 1)) / 1000);
        samples.push_back(n == 30 || n == 70 ? " 1E+09 " : text);
    }
    return MeasurementFile("Ramp \xe6V", "1000", "V", 495, samples);
}

TEST_F(Export, PlotShowsTheFrameTheTraceAndTheOverloads) {
    Write("M1.SAV", RisingFile());
    const run_program::Result r = Run({"M1.SAV", "--plot", "ramp.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const Picture p = ReadPng(dir + "/ramp.png");
    ASSERT_EQ(p.width, 1600);
    ASSERT_EQ(p.height, 800);

    // The frame's four lines, and the paper inside and outside it.
    for (int y : {100, 400, 700}) {
        EXPECT_EQ(p.Pixel(110, y), kBlack) << y;
        EXPECT_EQ(p.Pixel(1560, y), kBlack) << y;
    }
    for (int x : {300, 800, 1500}) {
        EXPECT_EQ(p.Pixel(x, 60), kBlack) << x;
        EXPECT_EQ(p.Pixel(x, 720), kBlack) << x;
    }
    EXPECT_EQ(p.Pixel(1580, 400), kWhite) << "right of the frame";
    EXPECT_EQ(p.Pixel(300, 100), kWhite) << "inside, between the grid lines";
    // Grid lines: 0.2 V apart (y 60 + 66 k), 15 s apart (x 110 + 217.5 k).
    EXPECT_EQ(p.Pixel(700, 126), kGridGrey) << "0.8 V";
    EXPECT_EQ(p.Pixel(150, 390), kGridGrey) << "0 V";
    EXPECT_EQ(p.Pixel(328, 200), kGridGrey) << "15 s";

    // The trace through its samples, and nothing where the overloads break it.
    for (int n : {1, 11, 29, 31, 51, 69, 71, 101}) {
        const double v = -1.0 + 0.02 * (n - 1);
        const int x = int(std::lround(110 + 14.5 * (n - 1))), y = int(std::lround(390 - 330 * v));
        EXPECT_TRUE(p.TraceNear(std::min(x, 1558), std::clamp(y, 62, 718))) << "sample " << n;
    }
    for (int y = 62; y < 719; ++y) {
        EXPECT_FALSE(p.TraceNear(530, y)) << "sample 30 is an overload, y " << y;
        EXPECT_FALSE(p.TraceNear(1111, y)) << "sample 70 is an overload, y " << y;
    }
    // Each overload's red mark hangs from the top line; none elsewhere.
    EXPECT_TRUE(p.Red(530, 64));
    EXPECT_TRUE(p.Red(1111, 64));
    EXPECT_FALSE(p.Red(820, 64));
}

TEST_F(Export, PlotTakesItsSizeAndClockTimeTicks) {
    Write("M1.SAV", RisingFile());
    ASSERT_EQ(Run({"M1.SAV", "--plot", "small.png", "--size", "800x400"}).exitStatus, 0);
    const Picture small = ReadPng(dir + "/small.png");
    ASSERT_EQ(small.width, 800);
    ASSERT_EQ(small.height, 400);
    // Half the scale: the frame from x 55 to 780, y 30 to 360.
    EXPECT_EQ(small.Pixel(55, 200), kBlack);
    EXPECT_EQ(small.Pixel(780, 200), kBlack);
    EXPECT_EQ(small.Pixel(400, 30), kBlack);
    EXPECT_EQ(small.Pixel(400, 360), kBlack);
    EXPECT_TRUE(small.TraceNear(418, 195)) << "sample 51, 0 V";

    // With its times, one a second from 14:03:00.250: the 15-second ticks fall on the clock's
    // quarter minutes, 14:03:15 is 14.75 s after the first sample (x 323.9).
    std::vector<int64_t> offsets;
    for (int n = 0; n < 101; ++n)
        offsets.push_back(1000 * n);
    WriteTimed(RisingFile(), offsets);
    ASSERT_EQ(Run({"M1.SAV", "--plot", "timed.png"}).exitStatus, 0);
    const Picture timed = ReadPng(dir + "/timed.png");
    EXPECT_EQ(timed.Pixel(324, 200), kGridGrey);
    EXPECT_EQ(timed.Pixel(328, 200), kWhite) << "no elapsed-time tick";
}

} // namespace
