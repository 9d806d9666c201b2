// The status-bar progress display of long reads and writes.
#pragma once

#include "disk/status/show_progress_record.h"

// Starts the display on the first update after idle, sets the position and
// lets the application process its pending messages. A NULL record does nothing.
void UpdateProgressIndicator(ShowProgressRecord* record, int position, int maximum);
// Ends a job's display: timer off, bar and companion hidden, idle again.
void HideProgressIndicator(ShowProgressRecord* record);
