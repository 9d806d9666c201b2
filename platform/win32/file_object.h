// The object behind a file or device handle; shared by the file and device code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/internal.h"

namespace win32::detail {

struct FileObject : Object {
    int fd = -1;
    std::string path;
    bool isDevice = false;       // sector-aligned reads, geometry answers
    bool isBlockDevice = false;  // a kernel block device (else a mapped image)
    DWORD sectorSize = 512;
    bool deleteOnClose = false;
    // Simulated damage of a mapped device, in bytes [first, end).
    struct ByteRange {
        uint64_t first = 0;
        uint64_t end = 0;
        DWORD delayMs = 0;
    };
    std::vector<ByteRange> badBytes;
    std::vector<ByteRange> slowBytes;
    ~FileObject() override;
};

// Before a read of [offset, offset + size): waits as a slow range asks and
// returns how many bytes from offset can be read before a bad range (size
// when none is in the way).
uint64_t PrepareRead(const FileObject& file, uint64_t offset, uint64_t size);

// The device's or image's size in bytes; false with the last error set.
bool ObjectSize(const FileObject& file, uint64_t* size);

}  // namespace win32::detail
