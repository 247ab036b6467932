// The journal's bytes as the program writes and reads them: the recording's values and the
// samples' times come back; a journal of the first version still reads; a damaged record costs
// only itself where a completed flush held it, while the records of the last second end at the
// first one that is cut; a save's note; and the names journals are set aside under.
#include "platform/script.h"
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "recorder/record.h"
#include "runtime/screen.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A recording of `count` samples of 0.0001 i (0.1 i V in the 2 V range), each taken 727 ms
// after the last, from a start at 2026-12-26 13:03:00 UTC.
constexpr int64_t kStart = 1798290180000;

struct Written {
    LiveRecording live;
    SampleBuffer samples{};
    SampleTimes times;
};

void Fill(Written& w, int count) {
    w.live.fullScale = 2;
    w.live.previousFullScale = 2;
    w.live.maxValue = 0.0001f * float(count);
    w.live.unitFactor = w.live.previousUnitFactor = 1000;
    w.live.unitText = w.live.previousUnitText = "V";
    w.times.startUtcMillis = kStart;
    for (int i = 1; i <= count; ++i) {
        w.samples[size_t(i)] = 0.0001f * float(i);
        w.times.offsetMillis[size_t(i)] = 727 * int64_t(i - 1);
    }
}

// The journal's bytes after `count` samples: closed (every record flushed, and the header says
// so), or as a kill leaves it within the first second (written, none flushed but the header).
std::string JournalBytes(int count, bool closed, int16_t timePerPage = 360) {
    auto w = std::make_unique<Written>();
    Fill(*w, count);
    OpenJournal(w->live.journal, kJournalPath, w->live, timePerPage, w->times);
    for (int i = 1; i <= count; ++i) {
        w->live.sampleEnd = int16_t(i + 1);
        UpdateJournal(w->live.journal, w->live, timePerPage, w->samples, w->times);
    }
    std::string bytes = run_program::ReadFile(kJournalPath);
    CloseJournal(w->live.journal);
    if (closed) bytes = run_program::ReadFile(kJournalPath);
    fs::remove(kJournalPath);
    return bytes;
}

// What a read of these bytes gives.
struct Read {
    JournalContents contents = JournalContents::kNone;
    LiveRecording live;
    int16_t timePerPage = 0;
    SampleBuffer samples{};
    SampleTimes times;
    JournalFindings findings;
    // The recorded sample numbers in the slots, as 0.0001 i gives them back.
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (int slot = 1; slot < live.sampleEnd; ++slot)
            numbers.push_back(int(samples[size_t(slot)] / 0.0001f + 0.5f));
        return numbers;
    }
};

std::unique_ptr<Read> ReadBytes(const std::string& bytes) {
    run_program::WriteFile(kJournalPath, bytes);
    auto r = std::make_unique<Read>();
    r->contents =
        ReadJournal(kJournalPath, r->live, r->timePerPage, r->samples, r->times, r->findings);
    fs::remove(kJournalPath);
    return r;
}

std::vector<int> OneTo(int n, int without = 0) {
    std::vector<int> numbers;
    for (int i = 1; i <= n; ++i)
        if (i != without) numbers.push_back(i);
    return numbers;
}

std::string Damaged(std::string bytes, int record, char with,
                    long recordBytes = kJournalRecordBytes) {
    const size_t at = size_t(kJournalHeaderBytes + (record - 1) * recordBytes);
    bytes.replace(at, size_t(recordBytes), size_t(recordBytes), with);
    return bytes;
}

// A journal of the first version, as that version wrote it: "TLJ1" headers without times,
// records of the single's bits and an FNV-1a check of the id, the slot and the bits.
uint32_t Fnv(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

std::string FirstVersionJournal(int count) {
    constexpr uint32_t kId = 0x5eed;
    std::string bytes;
    for (uint32_t sequence : {2u, 1u}) {
        std::string slot(256, '\0');
        auto put = [&](size_t at, const auto& value) {
            std::memcpy(slot.data() + at, &value, sizeof value);
        };
        slot.replace(0, 4, "TLJ1");
        put(4, sequence);
        put(8, kId);
        put(12, int16_t{600});
        put(16, 2.0f);
        put(20, 2.0f);
        put(24, 0.0001f * float(count));
        put(32, 1000.0);
        put(40, 1000.0);
        slot[48] = 1, slot[49] = 'V';
        slot[81] = 1, slot[82] = 'V';
        put(252, Fnv(slot.data(), 252));
        bytes += slot;
    }
    for (int i = 1; i <= count; ++i) {
        const float value = 0.0001f * float(i);
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        const uint32_t checked[3] = {kId, uint32_t(i), bits};
        const uint32_t check = Fnv(checked, sizeof checked);
        bytes.append(reinterpret_cast<const char*>(&bits), 4);
        bytes.append(reinterpret_cast<const char*>(&check), 4);
    }
    return bytes;
}

class JournalTest : public ::testing::Test {
  protected:
    run_program::InFreshFolder folder{"journal"};
};

TEST_F(JournalTest, TheRecordingsValuesAndTimesComeBack) {
    const std::unique_ptr<Read> r = ReadBytes(JournalBytes(11, true, 600));
    ASSERT_EQ(r->contents, JournalContents::kRecording);
    EXPECT_EQ(r->Numbers(), OneTo(11));
    EXPECT_EQ(r->timePerPage, 600);
    EXPECT_EQ(r->live.fullScale, 2);
    EXPECT_EQ(r->live.maxValue, 0.0011f);
    EXPECT_EQ(r->live.unitFactor, 1000);
    EXPECT_EQ(r->live.unitText, "V");
    EXPECT_EQ(r->findings.skipped, 0);
    EXPECT_EQ(r->findings.savedFile, 0);
    EXPECT_EQ(r->times.startUtcMillis, kStart);
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(r->times.offsetMillis[size_t(i)], 727 * (i - 1)) << i;
}

TEST_F(JournalTest, AJournalOfTheFirstVersionReadsWithoutTimes) {
    const std::unique_ptr<Read> r = ReadBytes(FirstVersionJournal(11));
    ASSERT_EQ(r->contents, JournalContents::kRecording);
    EXPECT_EQ(r->Numbers(), OneTo(11));
    EXPECT_EQ(r->timePerPage, 600);
    EXPECT_EQ(r->live.unitText, "V");
    EXPECT_EQ(r->times.startUtcMillis, kTimeUnknown);
    // Its records end at the first damaged one: that version says nothing of its flushes.
    EXPECT_EQ(ReadBytes(Damaged(FirstVersionJournal(11), 4, '\xAB', 8))->Numbers(), OneTo(3));
}

// Where a completed flush held the records (the closed journal), a damaged one costs only
// itself and the good ones after it move up; in the last second's records (a journal killed
// before its first flush of samples) the first bad one ends the recording, as a cut would.
TEST_F(JournalTest, ADamagedRecordCostsOnlyItselfWhereTheDiskHeldIt) {
    const std::string closed = JournalBytes(11, true);
    const std::string killed = JournalBytes(11, false);
    std::string otherId = closed;
    otherId.replace(0, size_t(kJournalHeaderBytes), JournalBytes(11, true), 0,
                    size_t(kJournalHeaderBytes)); // the header of another recording
    struct Case {
        const char* name;
        std::string bytes;
        JournalContents contents;
        std::vector<int> numbers;
        int skipped;
    };
    const Case cases[] = {
        {"whole", closed, JournalContents::kRecording, OneTo(11), 0},
        {"record 5 garbage", Damaged(closed, 5, '\xAB'), JournalContents::kRecording, OneTo(11, 5),
         1},
        {"record 5 zeros", Damaged(closed, 5, '\0'), JournalContents::kRecording, OneTo(11, 5), 1},
        {"the first record garbage", Damaged(closed, 1, 'x'), JournalContents::kRecording,
         OneTo(11, 1), 1},
        {"the last record garbage", Damaged(closed, 11, 'x'), JournalContents::kRecording,
         OneTo(10), 1},
        {"zeros after the end", closed + std::string(4096, '\0'), JournalContents::kRecording,
         OneTo(11), 0},
        {"killed, whole", killed, JournalContents::kRecording, OneTo(11), 0},
        {"killed, record 5 garbage", Damaged(killed, 5, '\xAB'), JournalContents::kRecording,
         OneTo(4), 0},
        {"killed, the first record garbage",
         Damaged(killed, 1, 'x'),
         JournalContents::kDamaged,
         {},
         0},
        {"killed, cut in record 6", killed.substr(0, size_t(kJournalHeaderBytes) + 85),
         JournalContents::kRecording, OneTo(5), 0},
        {"records of another recording", otherId, JournalContents::kDamaged, {}, 0},
        {"a header and zeros",
         closed.substr(0, size_t(kJournalHeaderBytes)) + std::string(200, '\0'),
         JournalContents::kEmpty,
         {},
         0},
        {"a header and part of a record",
         closed.substr(0, size_t(kJournalHeaderBytes) + 5),
         JournalContents::kEmpty,
         {},
         0},
        {"empty", "", JournalContents::kEmpty, {}, 0},
        {"cut in its header", closed.substr(0, 100), JournalContents::kDamaged, {}, 0},
        {"no journal at all", std::string(2000, 'x'), JournalContents::kDamaged, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Read> r = ReadBytes(c.bytes);
        EXPECT_EQ(r->contents, c.contents);
        if (c.contents != JournalContents::kRecording) continue;
        EXPECT_EQ(r->Numbers(), c.numbers);
        EXPECT_EQ(r->findings.skipped, c.skipped);
        // The times move up with their samples.
        for (int slot = 1; slot < r->live.sampleEnd; ++slot)
            EXPECT_EQ(r->times.offsetMillis[size_t(slot)], 727 * (c.numbers[size_t(slot - 1)] - 1));
    }
}

TEST_F(JournalTest, ASaveIsNotedWithItsFileAndCheck) {
    run_program::WriteFile(kJournalPath, JournalBytes(11, true));
    NoteSaveInJournal(7, 0xC0FFEE11u);
    const std::unique_ptr<Read> r = ReadBytes(run_program::ReadFile(kJournalPath));
    ASSERT_EQ(r->contents, JournalContents::kRecording);
    EXPECT_EQ(r->findings.savedFile, 7);
    EXPECT_EQ(r->findings.savedCheck, 0xC0FFEE11u);
    EXPECT_EQ(r->Numbers(), OneTo(11)) << "the recording as it was";

    // The note goes into the other header copy, on top of the header before it: a copy cut
    // away leaves either the note or the recording without it, never a damaged journal.
    run_program::WriteFile(kJournalPath, JournalBytes(11, true));
    NoteSaveInJournal(7, 0xC0FFEE11u);
    const std::string noted = run_program::ReadFile(kJournalPath);
    int notes = 0;
    for (size_t copy = 0; copy < 2; ++copy) {
        std::string cut = noted;
        cut.replace(copy * 256, 256, 256, '\0');
        const std::unique_ptr<Read> one = ReadBytes(cut);
        EXPECT_EQ(one->contents, JournalContents::kRecording) << copy;
        notes += one->findings.savedFile == 7;
    }
    EXPECT_EQ(notes, 1);

    // A journal of the first version takes no note.
    run_program::WriteFile(kJournalPath, FirstVersionJournal(3));
    NoteSaveInJournal(2, 1);
    EXPECT_EQ(run_program::ReadFile(kJournalPath), FirstVersionJournal(3));
    fs::remove(kJournalPath);
    NoteSaveInJournal(2, 1); // none at all: nothing made
    EXPECT_FALSE(fs::exists(kJournalPath));
}

// A recovery puts the journal's samples, and when each was taken, where the program keeps them;
// a journal of the first version gives them with the start unknown.
TEST_F(JournalTest, ARecoveryGivesBackTheSamplesAndTheirTimes) {
    for (bool firstVersion : {false, true}) {
        SCOPED_TRACE(firstVersion ? "first version" : "this version");
        run_program::WriteFile(kJournalPath,
                               firstVersion ? FirstVersionJournal(11) : JournalBytes(11, true));
        std::string error;
        // Yes to the question, Esc and Yes in the viewer, No to saving.
        ASSERT_TRUE(platform::StartHeadless("key Enter\nwait 1\nkey Esc\nwait 0.3\nkey Enter\n"
                                            "wait 0.3\nsnap save.png\nkey Right\nwait 0.3\n"
                                            "key Enter\nwait 0.5\n",
                                            error))
            << error;
        EnterGraphicsMode();
        auto samples = std::make_unique<SampleBuffer>();
        auto times = std::make_unique<SampleTimes>();
        times->startUtcMillis = 42; // what an earlier recording left
        int16_t savedCount = 0;
        const int16_t meterType = 1;
        RecoverInterruptedRecording("COM1", meterType, *samples, *times, savedCount);
        EXPECT_EQ(screen_test::BoxText(screen_test::SnapshotAt("save.png")), "Save measurement ?");
        for (int i = 1; i <= 11; ++i)
            EXPECT_EQ((*samples)[size_t(i)], 0.0001f * float(i)) << i;
        EXPECT_EQ(times->startUtcMillis, firstVersion ? kTimeUnknown : kStart);
        if (!firstVersion) {
            for (int i = 1; i <= 11; ++i)
                EXPECT_EQ(times->offsetMillis[size_t(i)], 727 * (i - 1)) << i;
        }
        EXPECT_TRUE(fs::exists(".tracelog-journal.declined.1"));
        fs::remove(".tracelog-journal.declined.1");
    }
}

// Each journal set aside takes the next number of its kind; the unnumbered names of earlier
// versions count as the oldest. Of the declined ones, the oldest go once more than ten are
// kept, or more than 10 MiB, the newest always stays; the bad ones are never removed.
TEST_F(JournalTest, JournalsSetAsideTakeTheNextNumberAndOnlyTheOldestDeclinedGo) {
    auto names = [] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator("."))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    auto declined = [](int first, int last) {
        std::vector<std::string> expected;
        for (int n = first; n <= last; ++n)
            expected.push_back(".tracelog-journal.declined." + std::to_string(n));
        std::sort(expected.begin(), expected.end());
        return expected;
    };
    run_program::WriteFile(".tracelog-journal.declined", "of an earlier version");
    run_program::WriteFile(".tracelog-journal.declined.3", "three");
    run_program::WriteFile(kJournalPath, "new");
    EXPECT_EQ(SetJournalAside(JournalAside::kDeclined), ".tracelog-journal.declined.4");
    EXPECT_EQ(run_program::ReadFile(".tracelog-journal.declined.4"), "new");
    EXPECT_EQ(run_program::ReadFile(".tracelog-journal.declined"), "of an earlier version");
    EXPECT_FALSE(fs::exists(kJournalPath));
    EXPECT_EQ(SetJournalAside(JournalAside::kDeclined), "") << "no journal to set aside";

    // Up to 12: eleven would be kept, so the unnumbered one goes; then 13, and 3 goes.
    for (int n = 5; n <= 13; ++n) {
        run_program::WriteFile(kJournalPath, std::to_string(n));
        EXPECT_EQ(SetJournalAside(JournalAside::kDeclined),
                  ".tracelog-journal.declined." + std::to_string(n));
    }
    EXPECT_EQ(names(), declined(4, 13));

    // One over 10 MiB: the others go, and it stays.
    run_program::WriteFile(kJournalPath, std::string(size_t(kDeclinedJournalBytes) + 1, 'x'));
    SetJournalAside(JournalAside::kDeclined);
    EXPECT_EQ(names(), declined(14, 14));

    // The bad ones are all kept.
    fs::remove(".tracelog-journal.declined.14");
    for (int n = 1; n <= 12; ++n) {
        run_program::WriteFile(kJournalPath, "bad");
        EXPECT_EQ(SetJournalAside(JournalAside::kBad),
                  ".tracelog-journal.bad." + std::to_string(n));
    }
    EXPECT_EQ(names().size(), 12u);
}

} // namespace
