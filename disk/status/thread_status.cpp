/*
 * Forwards log texts to the log callbacks of a ThreadStatus and publishes a running job's cancel
 * flag and progress counters into it.
 */
#include "disk/status/thread_status.h"

void StatusLogInfo(const ThreadStatus* status, const char* text) {
    // A null text is passed as an empty string, so a callback never receives null.
    if (status && status->LogInfo) status->LogInfo(text ? text : "");
}

void StatusLogWarning(const ThreadStatus* status, const char* text) {
    if (status && status->LogWarning) status->LogWarning(text ? text : "");
}

void StatusLogError(const ThreadStatus* status, const char* text) {
    if (status && status->LogError) status->LogError(text ? text : "");
}

void PublishProgress(ThreadStatus* status, CancelFlag* abort, ProgressCounter* total,
                     ProgressCounter* position) {
    if (status == nullptr) return;
    status->AbortByte = abort;
    status->ProgressTotal = total;
    status->ProgressPosition = position;
    // The stop request is cleared before the published flag is raised, so a poller that sees this
    // job published also sees the cleared stop.
    status->StopRequested = 0;
    status->ProgressPublished = 1;
}
