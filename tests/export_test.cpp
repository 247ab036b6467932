// tracelog-export run as a user runs it: a measurement file in a fresh folder, the CSV read
// from standard output byte for byte, the pictures read back as screens (text cells and
// pixels), and the messages and exit statuses of damaged files and wrong usage.
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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

} // namespace
