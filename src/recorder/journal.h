#pragma once
// The journal of a live recording, .tracelog-journal in the folder: every stored sample is
// appended as it is stored, behind a fixed-size header that holds what the end of a recording
// needs (the display's range and unit, the values the unit check compares, the maximum, the
// time per page, when the recording started) and, once a save is under way, the file it writes
// and that file's check. A recording that the program never got to end (a kill, a logout, a
// power cut) is rebuilt from it at the next start. The journal is no measurement file: its
// bytes are the program's own, for this machine only.
#include "scope/recording.h"

#include <cstdint>
#include <string>

struct LiveRecording;

extern const char* const kJournalPath; // ".tracelog-journal"

// Two header copies, written in turn, so that a header cut by a power loss leaves the other;
// then one record a sample: the sample, its time and a check of them and its slot.
constexpr long kJournalHeaderBytes = 512;
constexpr long kJournalRecordBytes = 16;

// An open journal. Closing it (or destroying it) keeps the file.
struct Journal {
    std::string path;
    int fd = -1;
    uint32_t id = 0;       // this journal's own, in every record check
    uint32_t sequence = 0; // of the header written last
    std::string header;    // the header's values as written last
    int written = 0;       // samples in the file
    int synced = 0;        // samples a completed flush to the disk holds
    double syncedAt = 0;   // steady seconds of the last flush to the disk
    bool failed = false;   // it could not be made or kept: the recording is not protected
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();
};

// Starts the journal of a recording that has its first reply. A journal that cannot be made or
// written is said once on standard error, marked failed, and the recording goes on without it.
void OpenJournal(Journal& journal, const std::string& path, const LiveRecording& live,
                 int16_t timePerPage, const SampleTimes& times);
// After each pass: the header again when a value in it changed, the samples stored since the
// last call, and a flush to the disk (every pass, or every second when passes come faster).
void UpdateJournal(Journal& journal, const LiveRecording& live, int16_t timePerPage,
                   const SampleBuffer& samples, const SampleTimes& times);
// Flushes to the disk and closes; the file stays.
void CloseJournal(Journal& journal);
// Flushes the open journal, if any (the end step of a signal).
void SyncOpenJournal();

// The save of the journal's recording: before the new file takes its name, the journal's header
// names it and its ContentCheck, on the disk, so that a start after a cut can tell a save that
// was finished (that file there, with those bytes) from one that was not. A journal that cannot
// take the note (none, or one of the first version) is left as it is.
void NoteSaveInJournal(int16_t fileNumber, uint32_t check);
// Removes the journal of a recording whose end is over.
void RemoveJournal();

// A journal that is not to be offered again is never deleted: it is set aside under a numbered
// name of its own (".tracelog-journal.declined.3", ".tracelog-journal.bad.1"), the next number
// free. The declined ones are a user's No, kept to be undone by hand: the oldest go only when
// more than kDeclinedJournalsKept are kept or they pass kDeclinedJournalBytes in all (said on
// standard error). The bad ones are never removed.
enum class JournalAside { kDeclined, kBad };
constexpr int kDeclinedJournalsKept = 10;
constexpr long kDeclinedJournalBytes = 10L << 20;
// The name it went to, or "" when it could not be moved (said on standard error).
std::string SetJournalAside(JournalAside aside);

enum class JournalContents {
    kNone,      // no journal
    kEmpty,     // a journal that holds no sample (a recording cut before its first): nothing to
                // offer, kept all the same
    kRecording, // a recording to offer
    kDamaged,   // not a journal of this program (no valid header, not a regular file, too big),
                // or one whose samples are all damaged
};
// What a read found besides the recording.
struct JournalFindings {
    int skipped = 0;         // damaged samples left out (the good ones after them moved up)
    int16_t savedFile = 0;   // the file a save was writing, 0 when none
    uint32_t savedCheck = 0; // that file's ContentCheck
};
// Reads a journal, bounded (a regular file of at most 1 MiB, opened without blocking), into the
// state the end of a recording starts from: sampleEnd, fullScale, unitFactor, unitText, the
// previous ones, maxValue and timePerPage, the samples in slots 1 to sampleEnd - 1 and their
// times (a journal of the first version has none: kTimeUnknown). The values are as the journal
// holds them; making them fit for a save is the recovery's.
JournalContents ReadJournal(const std::string& path, LiveRecording& live, int16_t& timePerPage,
                            SampleBuffer& samples, SampleTimes& times, JournalFindings& findings);
// The same from a journal's bytes already in memory (the fuzz target reads without the disk).
JournalContents ReadJournalBytes(const std::string& bytes, LiveRecording& live,
                                 int16_t& timePerPage, SampleBuffer& samples, SampleTimes& times,
                                 JournalFindings& findings);
