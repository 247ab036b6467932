#pragma once
// The recorder's whole state beyond one recording, one plain struct with one reset: the journal
// of the running recording, which an end by a signal flushes (SyncOpenJournal, called by the
// app's end step), since that end never returns to the recording that owns the journal.

struct RecorderState {
    int openJournalFd = -1; // the running recording's journal file, or -1
};
extern RecorderState gRecorder;

// The recorder as at program start.
void ResetRecorder();
