// The status-bar progress record of the main window, to which a VZ_Drive's
// progress pointer points while a long read or write reports progress.
#pragma once

#include <cstdint>

namespace vcl {
class TTimer;
class TProgressBar;
class TControl;
class TApplication;
}  // namespace vcl
struct ThreadStatus;

struct ShowProgressRecord {
    vcl::TTimer* Timer;  // shows the bar once a job has run a while (disabled when idle)
    ThreadStatus* Status;
    uint8_t Idle;  // 1 while no job reports; the next update starts the display anew
    vcl::TProgressBar* Bar;
    vcl::TControl* CancelButton;     // shown and hidden with the bar
    vcl::TApplication* Application;  // whose pending messages an update processes
};
using StatusProgress = ShowProgressRecord;
