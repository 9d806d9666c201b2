#include "disk/status/thread_status.h"

void StatusLogInfo(const ThreadStatus* status, const char* text) {
    if (status && status->LogInfo) status->LogInfo(text ? text : "");
}

void StatusLogWarning(const ThreadStatus* status, const char* text) {
    if (status && status->LogWarning) status->LogWarning(text ? text : "");
}

void StatusLogError(const ThreadStatus* status, const char* text) {
    if (status && status->LogError) status->LogError(text ? text : "");
}
