#pragma once
// The journal of a live recording, .tracelog-journal in the folder: every stored sample is
// appended as it is stored, behind a fixed-size header that holds what the end of a recording
// needs (the display's range and unit, the values the unit check compares, the maximum, the
// time per page). A recording that the program never got to end (a kill, a logout, a power
// cut) is rebuilt from it at the next start. The journal is no measurement file: its bytes are
// the program's own, for this machine only.
#include "scope/recording.h"

#include <cstdint>
#include <string>

struct LiveRecording;

extern const char* const kJournalPath;         // ".tracelog-journal"
extern const char* const kDeclinedJournalPath; // set aside by a No
extern const char* const kBadJournalPath;      // set aside after a failed recovery

// Two header copies, written in turn, so that a header cut by a power loss leaves the other;
// then one record a sample: the sample and a check of it and its slot.
constexpr long kJournalHeaderBytes = 512;
constexpr long kJournalRecordBytes = 8;

// An open journal. Closing it (or destroying it) keeps the file.
struct Journal {
    std::string path;
    int fd = -1;
    uint32_t id = 0;       // this journal's own, in every record check
    uint32_t sequence = 0; // of the header written last
    std::string header;    // the header's values as written last
    int written = 0;       // samples in the file
    double syncedAt = 0;   // steady seconds of the last flush to the disk
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();
};

// Starts the journal of a recording that has its first reply. A journal that cannot be made or
// written is said once on standard error, and the recording goes on without it.
void OpenJournal(Journal& journal, const std::string& path, const LiveRecording& live,
                 int16_t timePerPage);
// After each pass: the header again when a value in it changed, the samples stored since the
// last call, and a flush to the disk (every pass, or every second when passes come faster).
void UpdateJournal(Journal& journal, const LiveRecording& live, int16_t timePerPage,
                   const SampleBuffer& samples);
// Flushes to the disk and closes; the file stays.
void CloseJournal(Journal& journal);
// Flushes the open journal, if any (the end step of a signal).
void SyncOpenJournal();

enum class JournalContents {
    kNone,      // no journal
    kNoSample,  // a journal without one whole sample
    kRecording, // a recording to offer
    kDamaged,   // not a journal of this program (no valid header, not a regular file, too big)
};
// Reads a journal, bounded (a regular file of at most 1 MiB, opened without blocking), into the
// state the end of a recording starts from: sampleEnd, fullScale, unitFactor, unitText, the
// previous ones, maxValue and timePerPage, and samples in slots 1 to sampleEnd - 1.
JournalContents ReadJournal(const std::string& path, LiveRecording& live, int16_t& timePerPage,
                            SampleBuffer& samples);
