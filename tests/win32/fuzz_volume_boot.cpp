// Boot sectors and volume records from a damaged disk never crash the label reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "layout/file_system.h"
#include "platform/win32/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    layout::DriveLetterFileSystem(data, size);
    int fd = ::memfd_create("volume", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        win32::detail::VolumeInfo info;
        win32::detail::ReadVolumeInfo(fd, &info);
    }
    ::close(fd);
    return 0;
}
