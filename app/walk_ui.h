// The window record of the selection walk: while a walk moves through
// folders, the drive tree and the file list are folded away and the page
// control shows the messages or the search results.
#pragma once

#include <cstdint>

#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

struct TUIModifier {
    TPageControl* PageControl = nullptr;
    TPanel* Panel = nullptr;  // the drive tree and the file list
    TForm* Form = nullptr;
    int32_t SavedHeight = 0;
    uint8_t Busy = 0;  // 1 while a walk has the panel folded
    ThreadStatus* Status = nullptr;

    void PrepareToExtract(int page);
    void RestoreAfterExtract(int page);
};
