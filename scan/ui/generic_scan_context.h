// The callbacks and parameters of one multithreaded scan: the block through
// which the scan window reports to the main window. It lives inside the scan
// window, and the main window fills it before every scan; the window calls
// these on the main thread only.
#pragma once

#include <cstdint>

#include "scan/tasks/task_messages.h"

struct TGenericScanResult;
class TFormatStore;

namespace ZEMTA {

class X_FormatStore;

struct GenericScanContext {
    // Every task of the scan has ended.
    void (*OnFinished)() = nullptr;
    // A line for the main window's message list (task reports, a format
    // database that cannot be loaded, a scan that ended early).
    void (*OnError)(const char* text) = nullptr;
    // A line for the message list that reports no error (a stop, the end of
    // a complete scan).
    void (*OnInfo)(const char* text) = nullptr;
    // A line for the message list about damage the scan went past (a run of
    // unreadable sectors read as zeros).
    void (*OnWarning)(const char* text) = nullptr;
    // Called before OnFinished when the scan ended before the end of its
    // source: its results are not complete.
    void (*OnIncomplete)(void* owner) = nullptr;
    void* OnIncompleteOwner = nullptr;
    // The format table of the starting format search, from which the main
    // window names its finds.
    void (*SetFormatTable)(void* owner, X_FormatStore* formats) = nullptr;
    void* SetFormatTableOwner = nullptr;
    // One find; the record and its texts are valid only during the call.
    void (*OnFound)(void* owner, GenericScanContext* context, const FoundItemMsg* item) = nullptr;
    void* OnFoundOwner = nullptr;
    uint32_t ScanType = 0;
    // The listing could not read the volume's file system (its FAT or its
    // $MFT): the scan reads the whole volume, as the single-threaded scan
    // does, not the free space its damaged file system would give.
    uint8_t FileSystemUnreadable = 0;
    TGenericScanResult* Store = nullptr;
    // The format chooser: marks the chosen records Selected and answers true
    // for Scan. The single-threaded scan's chooser has the same form, so one
    // dialog serves both engines.
    bool (*ChooseFormats)(void* owner, TFormatStore* formats) = nullptr;
    void* ChooseFormatsOwner = nullptr;
    void (*OnProgress)(void* owner, uint32_t position, uint32_t total) = nullptr;
    void* OnProgressOwner = nullptr;
    uint8_t ShowEstimated = 0;
};

}  // namespace ZEMTA
