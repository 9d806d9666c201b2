// The window messages between the scan tasks and the scan window, and the
// record a finder hands over with each find.
#pragma once

#include <cstdint>

#include "platform/vcl/messages.h"

namespace ZEMTA {

// Posted by the reader's timer: wParam = position in its cluster list,
// lParam = the length of that list.
constexpr UINT WM_TASK_PROGRESS = WM_USER + 0;
// Posted by every task when it ends: wParam = its TaskId.
constexpr UINT WM_TASK_FINISHED = WM_USER + 2;
// Sent by a finder: wParam = address of its FoundItemMsg, valid until the
// handler returns.
constexpr UINT WM_TASK_FOUND = WM_USER + 3;
// Posted after a task stored its report in the shared status text.
constexpr UINT WM_TASK_ERROR = WM_USER + 4;
// A status text for the window's status line; no task posts it.
constexpr UINT WM_TASK_STATUS = WM_USER + 5;
// Posted by the reader after it queued a warning for the message list (a
// run of unreadable sectors read as zeros); the window takes the queue.
constexpr UINT WM_TASK_WARNING = WM_USER + 6;

// One find, as the message carries it. What the fields mean depends on the
// finder; only the adapters of scan_find.h read and write them:
//   partition:   Key = drive number * 65536 + low 16 bits of the source flags,
//                Name = label, Size = sectors, Position = boot sector's sector
//   FAT folder:  Key = 0, Name = "Folder nnnnnnnn", Size = 0,
//                Position = byte offset of the folder from the partition start
//   file record: Key = address of the extension text, Name = file name,
//                Size = data size, Position = byte offset of the record
//   format:      Key = slot of the format record, Name = none, Size = bytes,
//                Position = byte offset of the matching sector
// Key is pointer-sized because the file-record finder puts a text there.
// The texts belong to the finder and change with its next find, so the
// receiver copies what it keeps while it handles the message.
struct FoundItemMsg {
    uintptr_t Key = 0;
    const char* Name = nullptr;
    uint64_t Size = 0;
    uint64_t Position = 0;

    uint32_t KeyNumber() const { return static_cast<uint32_t>(Key); }
    const char* KeyText() const { return reinterpret_cast<const char*>(Key); }
};

}  // namespace ZEMTA
