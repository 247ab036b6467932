/*
 * Holds the single recorder state; resetting sets the descriptor to -1 without closing it.
 */
#include "recorder/recorder_state.h"

RecorderState gRecorder;

void ResetRecorder() {
    gRecorder = RecorderState{};
}
