// Copies a range of a source to a target without passing it through the caller.
#include "platform/win32/copy_range.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/win32/errors.h"
#include "platform/win32/file_object.h"

using win32::detail::FileObject;

namespace {

std::atomic<bool> g_kernelCopy{true};

// One kernel call at most; the kernel copies less per call anyway.
constexpr uint64_t kMaxKernelPiece = 1u << 30;
// The buffer of the copy through user space: large enough that the calls cost
// nothing beside the copying, small enough to stay out of the way.
constexpr uint64_t kBufferBytes = 1u << 20;

// Errors that say only that the kernel cannot copy between these two files.
bool KernelCannotCopy(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP ||
           err == EBADF;
}

// The codes ReadFile and WriteFile give for the same errors.
DWORD ReadError(const FileObject& file, int err) {
    if (err == EBADF) return ERROR_ACCESS_DENIED;
    if (file.isDevice && err == EIO) return ERROR_CRC;
    return win32::ErrorFromErrno(err);
}

DWORD WriteError(int err) {
    return err == EBADF ? ERROR_ACCESS_DENIED : win32::ErrorFromErrno(err);
}

struct Copy {
    const FileObject& from;
    const FileObject& to;
    uint64_t offset;  // of the next byte in the source
    uint64_t left;
    uint64_t done = 0;
    DWORD error = ERROR_SUCCESS;
};

// Result of the kernel path: finished (error tells how) or handed to the buffer.
enum class KernelResult { Finished, UseBuffer };

KernelResult CopyInKernel(Copy& copy) {
    while (copy.left > 0) {
        auto in = static_cast<loff_t>(copy.offset);
        size_t want = static_cast<size_t>(std::min(copy.left, kMaxKernelPiece));
        ssize_t n = ::copy_file_range(copy.from.fd, &in, copy.to.fd, nullptr, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && KernelCannotCopy(errno)) return KernelResult::UseBuffer;
        if (n < 0) {
            // The kernel does not say which side failed; a full disk is the target's.
            copy.error = errno == EIO ? ReadError(copy.from, EIO) : WriteError(errno);
            return KernelResult::Finished;
        }
        // Nothing copied: the end of the source, or a file whose size the kernel
        // does not know; the buffer tells the two apart.
        if (n == 0) return KernelResult::UseBuffer;
        copy.offset += static_cast<uint64_t>(n);
        copy.left -= static_cast<uint64_t>(n);
        copy.done += static_cast<uint64_t>(n);
    }
    return KernelResult::Finished;
}

// Writes all of [data, data + size) at the target's position.
bool WriteAll(Copy& copy, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(copy.to.fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copy.error = WriteError(n == 0 ? ENOSPC : errno);
            return false;
        }
        written += static_cast<size_t>(n);
        copy.done += static_cast<uint64_t>(n);
    }
    return true;
}

void CopyThroughBuffer(Copy& copy) {
    if (copy.left == 0) return;
    size_t size = static_cast<size_t>(std::min(copy.left, kBufferBytes));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) {
        copy.error = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    while (copy.left > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(copy.left, size));
        want = static_cast<size_t>(win32::detail::PrepareRead(copy.from, copy.offset, want));
        if (want == 0) {
            copy.error = ERROR_CRC;  // a simulated bad sector of a mapped device
            return;
        }
        ssize_t n = ::pread(copy.from.fd, buffer.get(), want, static_cast<off_t>(copy.offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            copy.error = ReadError(copy.from, errno);
            return;
        }
        if (n == 0) return;  // the end of the source
        if (!WriteAll(copy, buffer.get(), static_cast<size_t>(n))) return;
        copy.offset += static_cast<uint64_t>(n);
        copy.left -= static_cast<uint64_t>(n);
    }
}

}  // namespace

namespace win32 {

BOOL CopyFileRange(HANDLE from, uint64_t fromOffset, HANDLE to, uint64_t bytes, uint64_t* copied) {
    if (copied) *copied = 0;
    auto source = detail::HandleAs<FileObject>(from);
    auto target = detail::HandleAs<FileObject>(to);
    if (!source || !target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    if (fromOffset > limit || bytes > limit - fromOffset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A source device is never written, as WriteFile refuses it too.
    if (target->isDevice) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Copy copy{*source, *target, fromOffset, bytes};
    // The kernel copies only between regular files; a block device goes through the buffer.
    // So does a source with simulated damage, which the buffer path applies.
    bool kernel = g_kernelCopy.load(std::memory_order_relaxed) && !source->isBlockDevice &&
                  source->badBytes.empty() && source->slowBytes.empty();
    if (!kernel || CopyInKernel(copy) == KernelResult::UseBuffer) CopyThroughBuffer(copy);
    if (copied) *copied = copy.done;
    if (copy.error != ERROR_SUCCESS) {
        SetLastError(copy.error);
        return FALSE;
    }
    return TRUE;
}

void SetKernelFileCopy(bool enabled) { g_kernelCopy.store(enabled, std::memory_order_relaxed); }

}  // namespace win32
