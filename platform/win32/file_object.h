// The object behind a file or device handle; shared by the file and device code.
#pragma once

#include <string>

#include "platform/win32/internal.h"

namespace win32::detail {

struct FileObject : Object {
    int fd = -1;
    std::string path;
    bool isDevice = false;      // sector-aligned reads, geometry answers
    bool isBlockDevice = false; // a kernel block device (else a mapped image)
    DWORD sectorSize = 512;
    bool deleteOnClose = false;
    ~FileObject() override;
};

// The device's or image's size in bytes; false with the last error set.
bool ObjectSize(const FileObject& file, uint64_t* size);

}  // namespace win32::detail
