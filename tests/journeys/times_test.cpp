// When the samples were taken, end to end: twenty_minutes.script records, saves and loads
// back; here the measurement file is held to the bytes the program wrote before it kept times,
// and the exported times to the program clock the run went by. open_file.script opens a
// recording named on the command line, in another folder that another Tracelog holds.
#include "files/time_file.h"
#include "runtime/text_file.h"
#include "support/golden.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace scripted;

struct CsvRow {
    int sample = 0;
    std::string time;
    double seconds = 0;
    std::string value;
};

// The rows of tracelog-export's CSV, whose fields here hold no commas or quotes.
std::vector<CsvRow> CsvRows(const std::string& csv) {
    std::vector<CsvRow> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "sample,time,seconds,value,unit,overload");
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        if (fields.size() < 4) {
            ADD_FAILURE() << "a short row: " << line;
            continue;
        }
        rows.push_back({std::stoi(fields[0]), fields[1], std::stod(fields[2]), fields[3]});
    }
    return rows;
}

// "2026-12-26T14:03:00.773+01:00": the milliseconds since the day's start, in local time.
long long LocalMillisOfDay(const std::string& iso) {
    EXPECT_EQ(iso.size(), 29u) << iso;
    if (iso.size() != 29) return -1;
    return ((std::stoll(iso.substr(11, 2)) * 60 + std::stoll(iso.substr(14, 2))) * 60 +
            std::stoll(iso.substr(17, 2))) *
               1000 +
           std::stoll(iso.substr(20, 3));
}

// The CSV tracelog-export gives the journey's M1.SAV.
std::vector<CsvRow> ExportedRows(const Journey& j) {
    const run_program::Result r =
        run_program::Run(j.dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return CsvRows(r.out);
}

// The program clock of a scripted run: a pass is the exchange's line time (16 characters at
// 10 / 1200 s) and the pacing wait of 360 / 495 s less 1.1 times that.
const double kPass = 360.0 / 495 - 0.1 * 16 / 120;

// The times of a recording that a script started at its clock line 2026-12-26 14:03:00: sample
// k follows sample 1 by (k - 1) passes, to the millisecond; the first came after the keys that
// started the recording, within two seconds; each sample's local time is its seconds after the
// first's.
void ExpectTimesOfTheProgramClock(const std::vector<CsvRow>& rows) {
    ASSERT_FALSE(rows.empty());
    double worst = 0;
    for (const CsvRow& row : rows)
        worst = std::max(worst, std::fabs(row.seconds - (row.sample - 1) * kPass));
    EXPECT_LE(worst, 0.001) << "the seconds agree with the program clock to the millisecond";
    const long long clockLine = (14 * 60 + 3) * 60 * 1000LL;
    const long long first = LocalMillisOfDay(rows[0].time);
    EXPECT_GT(first, clockLine);
    EXPECT_LT(first, clockLine + 2000);
    for (const CsvRow& row : rows) {
        ASSERT_EQ(row.time.substr(0, 11), "2026-12-26T") << row.sample;
        ASSERT_EQ(row.time.substr(23), "+01:00") << row.sample;
        ASSERT_EQ(LocalMillisOfDay(row.time) - first, std::llround(row.seconds * 1000))
            << row.sample;
    }
}

} // namespace

JOURNEY(twenty_minutes) {
    Journey j = MakeJourney("twenty-minutes");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});

    // The same samples in the same bytes as before the times were kept: the DOS form.
    EXPECT_EQ(j.File("M1.SAV"), run_program::ReadFile(Fixture("twenty_minutes_before.SAV")));
    ASSERT_TRUE(j.Has("M1.TIM"));

    const std::vector<CsvRow> rows = ExportedRows(j);
    ASSERT_EQ(rows.size(), 1681u) << "twenty minutes of passes";
    ExpectTimesOfTheProgramClock(rows);
    // 1680 x 0.7139 s: the "6min" pages really last 5 min 53.4 s, and the file says so.
    EXPECT_NEAR(rows.back().seconds, 1680 * kPass, 0.001);

    // The next day, loaded: the same start and cursor times from the time file.
    golden::PlayPart(journey, j, "load");
}

JOURNEY(open_file) {
    Journey j = MakeJourney("open-file");
    const std::string other = j.dir + "/other";
    std::filesystem::create_directory(other);
    const std::string sav = SmallMeasurement("opened by name");
    run_program::WriteFile(other + "/M7.SAV", sav);
    auto times = std::make_unique<SampleTimes>();
    times->startUtcMillis = 1798290180250; // 2026-12-26 14:03:00.250 in the tests' zone
    times->offsetMillis[2] = 714;
    run_program::WriteFile(other + "/M7.TIM", TimeFileText(ContentCheck(sav), 3, *times));
    // Another Tracelog works in that folder.
    const int lock = open((other + "/.tracelog.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

    golden::PlayPart(journey, j, "", {"--folder", "work", "other/M7.SAV"});
    EXPECT_TRUE(j.Has("work/.tracelog.lock")) << "the program works in its own folder";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other),
                            std::filesystem::directory_iterator()),
              3)
        << "the other folder holds M7.SAV, M7.TIM and its lock, nothing more";
    EXPECT_EQ(run_program::ReadFile(other + "/M7.SAV"), sav) << "only read";
    golden::PlayPart(journey, j, "missing", {"--folder", "work", "other/M9.SAV"});
    golden::PlayPart(journey, j, "interrupted", {"--folder", "work", "--com1", "sim"});
    ASSERT_TRUE(j.Has("work/.tracelog-journal"));
    golden::PlayPart(journey, j, "recovery", {"--folder", "work", "other/M7.SAV"});
    EXPECT_TRUE(j.Has("work/.tracelog-journal.declined.1")) << "No sets the journal aside";
    close(lock);
}

// A recording broken off (its script ends mid-recording, as a kill would end it) and recovered
// at the next start keeps its times: the journal carries the start and every sample's offset,
// and the recovered recording's save writes them into its time file.
TEST(Times, AJournalRecoveryKeepsTheTimes) {
    Journey j = MakeJourney("times-recovered");
    Play(j,
         "clock 2026-12-26 14:03:00\n" + Key("Enter") + Key("Enter") + Key("Enter") + "wait 60\n",
         {"--com1", "sim"});
    ASSERT_TRUE(j.Has(".tracelog-journal"));
    // Yes to the recovery, the viewer left, Yes to saving, a description.
    Play(j, "clock 2026-12-27 09:00:00\n" + Key("Enter") + Key("Enter") + "wait 1\n" + Key("Esc") +
                Key("Enter") + Key("Enter") + "type recovered\n" + Key("Enter") + "wait 2\n");
    ASSERT_TRUE(j.Has("M1.SAV"));
    ASSERT_TRUE(j.Has("M1.TIM")) << "the recovered recording has its times";
    const std::vector<CsvRow> rows = ExportedRows(j);
    ASSERT_GT(rows.size(), 80u) << "a minute of samples";
    // The day it was recorded, not the day it was recovered.
    ExpectTimesOfTheProgramClock(rows);
}
