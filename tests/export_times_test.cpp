// tracelog-export with the times of a recording: the CSV read back by Python's csv module as a
// user's script would read it, the summary as text and as JSON, and the plot's geometry and
// pixels away from its text (glyphs change with the font's version).
#include "files/time_file.h"
#include "runtime/text_file.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2026-12-26 14:03:00.250 in the tests' zone (CET, UTC+1).
constexpr int64_t kStart = 1798290180250;

// A measurement file: six header lines and the samples, CR LF.
std::string MeasurementFile(const std::string& description, const std::string& unitFactor,
                            const std::string& unitText, int timePerPage,
                            const std::vector<std::string>& samples) {
    std::string bytes = description + "\r\n " + std::to_string(samples.size() + 1) +
                        " \r\n 2 \r\n " + unitFactor + " \r\n" + unitText + "\r\n " +
                        std::to_string(timePerPage) + " \r\n";
    for (const std::string& s : samples)
        bytes += s + "\r\n";
    return bytes;
}

class ExportTimes : public ::testing::Test {
  protected:
    void SetUp() override { dir = run_program::MakeTempDir("export-times"); }

    run_program::Result Export(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TRACELOG_EXPORT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program::Run(dir, argv);
    }
    // M1.SAV, and with offsets its time file beside it.
    void Write(const std::string& sav, const std::vector<int64_t>& offsets = {}) {
        run_program::WriteFile(dir + "/M1.SAV", sav);
        if (offsets.empty()) return;
        auto times = std::make_unique<SampleTimes>();
        times->startUtcMillis = kStart;
        for (size_t i = 0; i < offsets.size(); ++i)
            times->offsetMillis[i + 1] = offsets[i];
        run_program::WriteFile(
            dir + "/M1.TIM", TimeFileText(ContentCheck(sav), int16_t(offsets.size() + 1), *times));
    }

    std::string dir;
};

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

TEST_F(ExportTimes, CsvReadsBackInACsvReaderOverloadsIncluded) {
    // Degrees Celsius (CP437 0xF8), samples 0.3 s and then irregularly apart, two overloads.
    const std::string sav =
        MeasurementFile("Oven, \"door\" open", "1000",
                        "\xf8"
                        "C",
                        360, {" 2.05E-02 ", " 1E+09 ", "-1.25E-03 ", " 1E+09 ", " 0 "});
    Write(sav, {0, 300, 600, 1714, 90000});
    const run_program::Result r = Export({"M1.SAV", "--csv"});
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
    const run_program::Result nominal = Export({"M1.SAV", "--csv"});
    EXPECT_EQ(ReadBackWithPython(dir, nominal.out), "1 none 0 20.5 °C 0\n"
                                                    "2 none 727 nan °C 1\n"
                                                    "3 none 1455 -1.25 °C 0\n"
                                                    "4 none 2182 nan °C 1\n"
                                                    "5 none 2909 0.0 °C 0\n");
}

TEST_F(ExportTimes, ATimeFileOfAnotherRecordingIsIgnoredWithOneLine) {
    const std::string sav = MeasurementFile("", "1000", "V", 495, {" 1E-03 ", " 2E-03 "});
    Write(sav, {0, 714});
    std::string other = sav;
    other.replace(other.find(" 2E-03 "), 7, " 3E-03 "); // the file changed after its save
    run_program::WriteFile(dir + "/M1.SAV", other);
    const run_program::Result r = Export({"M1.SAV", "--csv"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "tracelog-export: M1.TIM belongs to another measurement file; the times of "
                     "M1.SAV are not known\n");
    EXPECT_EQ(r.out, "sample,time,seconds,value,unit,overload\n1,,0.000,1,V,0\n2,,1.000,3,V,0\n");
}

TEST_F(ExportTimes, InfoAndJsonSayTheSameWithTimesAndWithout) {
    const std::string sav =
        MeasurementFile("Pr\x81"
                        "fstand \xab"
                        "A \"3\"",
                        "1000000", "mV", 720, {" 1E-04 ", " 2E-04 ", " 3E-04 "});
    Write(sav, {0, 1457, 3599999});
    run_program::Result info = Export({"M1.SAV", "--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.out, "description: Prüfstand ½A \"3\"\n"
                        "unit: mV\n"
                        "samples: 3\n"
                        "start: 2026-12-26T14:03:00.250+01:00\n"
                        "end: 2026-12-26T15:03:00.249+01:00\n"
                        "duration: 3599.999\n"
                        "time_per_page: 720\n");
    run_program::Result json = Export({"M1.SAV", "--json"});
    EXPECT_EQ(json.out, "{\"description\": \"Prüfstand ½A \\\"3\\\"\", \"unit\": \"mV\", "
                        "\"samples\": 3, \"start\": \"2026-12-26T14:03:00.250+01:00\", "
                        "\"end\": \"2026-12-26T15:03:00.249+01:00\", \"duration\": 3599.999, "
                        "\"time_per_page\": 720}\n");
    EXPECT_EQ(Export({"M1.SAV", "--info", "--json"}).out, json.out);

    // A file of the DOS era: no start, no end; the duration nominal (2 x 720 / 495 s).
    fs::remove(dir + "/M1.TIM");
    info = Export({"M1.SAV", "--info"});
    EXPECT_NE(info.out.find("\nstart: \nend: \nduration: 2.909\n"), std::string::npos) << info.out;
    json = Export({"M1.SAV", "--json"});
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

TEST_F(ExportTimes, PlotShowsTheFrameTheTraceAndTheOverloads) {
    Write(RisingFile());
    const run_program::Result r = Export({"M1.SAV", "--plot", "ramp.png"});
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

TEST_F(ExportTimes, PlotTakesItsSizeAndClockTimeTicks) {
    Write(RisingFile());
    ASSERT_EQ(Export({"M1.SAV", "--plot", "small.png", "--size", "800x400"}).exitStatus, 0);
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
    Write(RisingFile(), offsets);
    ASSERT_EQ(Export({"M1.SAV", "--plot", "timed.png"}).exitStatus, 0);
    const Picture timed = ReadPng(dir + "/timed.png");
    EXPECT_EQ(timed.Pixel(324, 200), kGridGrey);
    EXPECT_EQ(timed.Pixel(328, 200), kWhite) << "no elapsed-time tick";
}

} // namespace
