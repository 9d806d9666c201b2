// How the engine's source reader reaches the bytes of an opened source:
// positioned reads that share no file position, so several threads can read
// one source at once. A process-wide list of read faults lets tests make
// chosen byte ranges of a source unreadable, as bad sectors are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace ZEMTA {

class X_SourceReader {
public:
    virtual ~X_SourceReader() = default;
    // Reads size bytes at a byte offset of the device or image; *got is the
    // count read (less only at the end of the source). False with the
    // thread's last error set.
    virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) = 0;
};

// Reads through a handle of the win32 layer; the handle stays the caller's.
// `source` names the source for the fault list (the open string, UTF-8).
std::shared_ptr<X_SourceReader> MakeHandleReader(HANDLE handle, const std::string& source);

// A read that touches bytes [FirstByte, EndByte) of the named source fails
// with Error and reads nothing, as a read over a bad sector does.
struct X_ReadFault {
    std::string Source;  // the open string: "\\.\PHYSICALDRIVE0", an image path
    uint64_t FirstByte;
    uint64_t EndByte;
    DWORD Error;
};
// Replaces the list; an empty list ends the faults.
void SetReadFaults(std::vector<X_ReadFault> faults);

}  // namespace ZEMTA
