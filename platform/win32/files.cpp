// Opening, reading, writing and positioning files and devices.
#include "platform/win32/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win32/devices.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_object.h"
#include "platform/win32/text.h"

using win32::detail::FileObject;

namespace win32::detail {

// Runs when the last shared_ptr owning the object is released; each call takes its own copy
// through FileOf, so the fd stays open until such a call returns. The fd is closed before a
// delete-on-close path is unlinked, and the empty-path check skips unlink for objects that never
// got a path.
FileObject::~FileObject() {
    if (fd >= 0) ::close(fd);
    if (deleteOnClose && !path.empty()) ::unlink(path.c_str());
}

// A block device's st_size is not its capacity on Linux, so its byte count comes from the
// BLKGETSIZE64 ioctl; regular files and mapped images use fstat. Both failure paths turn errno
// into the last error.
bool ObjectSize(const FileObject& file, uint64_t* size) {
    if (file.isBlockDevice) {
        uint64_t bytes = 0;
        if (::ioctl(file.fd, BLKGETSIZE64, &bytes) != 0) {
            SetLastErrorFromErrno();
            return false;
        }
        *size = bytes;
        return true;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Ranges are half-open in bytes, so one overlaps the request when it starts before the request's
// end and ends after its offset. Overlapping slow ranges do not add up: the longest delay is slept
// once. The readable count stops at the earliest bad start at or after offset, and is 0 when a bad
// range covers offset. With bad bytes [51200, 67584), a read of 8192 bytes at 49152 gets 2048.
uint64_t PrepareRead(const FileObject& file, uint64_t offset, uint64_t size) {
    // A zero-length read touches no range and never waits.
    if (size == 0) return 0;
    const uint64_t end = offset + size;
    DWORD delay = 0;
    for (const auto& r : file.slowBytes) {
        if (offset < r.end && end > r.first) delay = std::max(delay, r.delayMs);
    }
    // A stalled device blocks the reader; nothing is served meanwhile.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    uint64_t readable = size;
    for (const auto& r : file.badBytes) {
        if (offset < r.end && end > r.first)
            readable = std::min(readable, r.first > offset ? r.first - offset : 0);
    }
    return readable;
}

}  // namespace win32::detail

namespace {

// Sets the code and returns INVALID_HANDLE_VALUE, so each open path can fail in one statement.
HANDLE Fail(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// Opens a device-map entry read-only, marks it as a device and turns its sector ranges into byte
// ranges of simulated damage. The sector size is the map's value, else for a kernel block device
// the kernel's logical size, else 512.
HANDLE OpenDevice(const std::string& name, DWORD access, DWORD flags) {
    win32::DeviceEntry entry;
    if (!win32::LookUpDevice(name, &entry)) return Fail(ERROR_FILE_NOT_FOUND);
    // A source is read and never written, whatever the caller asks for.
    if (access & (GENERIC_WRITE | GENERIC_ALL)) return Fail(ERROR_ACCESS_DENIED);
    int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(win32::ErrorFromErrno(errno));
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->path = entry.path;
    file->isDevice = true;
    file->sectorSize = entry.sectorSize ? entry.sectorSize : 512;
    struct stat st {};
    // If fstat fails, st stays zeroed, so neither S_ISBLK nor S_ISREG holds and the open is
    // refused with ERROR_ACCESS_DENIED.
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        file->isBlockDevice = true;
        int kernelSize = 0;
        // A sector size from the map file wins over the kernel's, so a 512-byte device mapped with
        // SectorSize=4096 reads in 4096-byte sectors.
        if (entry.sectorSize == 0) {
            if (::ioctl(fd, BLKSSZGET, &kernelSize) == 0 && kernelSize > 0)
                file->sectorSize = static_cast<DWORD>(kernelSize);
        }
    } else if (!S_ISREG(st.st_mode)) {
        return Fail(ERROR_ACCESS_DENIED);  // fd closes with the object
    }
    auto toBytes = [&](const std::vector<win32::DeviceEntry::SectorRange>& sectors,
                       std::vector<FileObject::ByteRange>* bytes) {
        // limit keeps (last + 1) * sectorSize within uint64_t; a range whose last sector lies
        // beyond it is dropped instead of wrapping. Sectors 100-131 at 512 bytes become bytes
        // [51200, 67584).
        const uint64_t limit = UINT64_MAX / file->sectorSize - 1;
        for (const auto& r : sectors) {
            if (r.last > limit) continue;
            bytes->push_back(
                {r.first * file->sectorSize, (r.last + 1) * file->sectorSize, r.delayMs});
        }
    };
    toBytes(entry.badSectors, &file->badBytes);
    toBytes(entry.slowSectors, &file->slowBytes);
    // Success is set explicitly so the caller never sees a code left over from an earlier failed
    // call on this thread.
    SetLastError(ERROR_SUCCESS);
    return win32::detail::AddHandle(std::move(file));
}

// GENERIC_EXECUTE counts as reading and GENERIC_ALL as both; a mask with none of these bits, such
// as 0, still opens read-only, since open needs one of the three modes.
int AccessFlags(DWORD access) {
    bool read = access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE);
    bool write = access & (GENERIC_WRITE | GENERIC_ALL);
    if (write && read) return O_RDWR;
    if (write) return O_WRONLY;
    return O_RDONLY;
}

// Opens the file after the disposition; *existed tells whether it was there.
int OpenWithDisposition(const std::string& path, int accessFlags, DWORD disposition,
                        bool* existed) {
    // O_CLOEXEC on every open keeps these fds out of child processes.
    const int base = accessFlags | O_CLOEXEC;
    *existed = false;
    // Only CREATE_ALWAYS and OPEN_ALWAYS can repeat, when the file appears between their plain
    // open and the exclusive create; after eight such races the call gives up with EBUSY, which
    // becomes ERROR_BUSY.
    for (int attempt = 0; attempt < 8; ++attempt) {
        switch (disposition) {
            case CREATE_NEW:
                return ::open(path.c_str(), base | O_CREAT | O_EXCL, 0666);
            case OPEN_EXISTING:
                *existed = true;
                return ::open(path.c_str(), base);
            case TRUNCATE_EXISTING:
                *existed = true;
                return ::open(path.c_str(), base | O_TRUNC);
            case CREATE_ALWAYS:
            case OPEN_ALWAYS: {
                // CREATE_ALWAYS truncates a file that exists; OPEN_ALWAYS keeps its contents.
                int extra = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
                int fd = ::open(path.c_str(), base | extra);
                // Any error but ENOENT, such as EACCES, is final; only a missing file goes on to
                // creation, and *existed then stays false.
                if (fd >= 0 || errno != ENOENT) {
                    *existed = fd >= 0;
                    return fd;
                }
                // O_EXCL makes creation fail with EEXIST when another process created the file
                // first, instead of opening it unnoticed.
                fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, 0666);
                if (fd >= 0 || errno != EEXIST) return fd;
                break;  // created by someone else meanwhile: open it as existing
            }
            default:
                errno = EINVAL;
                return -1;
        }
    }
    errno = EBUSY;
    return -1;
}

// Device names go to OpenDevice before the disposition is checked, so devices ignore it. The
// disposition must lie between CREATE_NEW and TRUNCATE_EXISTING, and TRUNCATE_EXISTING needs write
// access. The stat refuses directories and block devices opened for writing; a path that does not
// exist yet goes on to OpenWithDisposition.
HANDLE OpenFile(const char* name, DWORD access, DWORD disposition, DWORD flags) {
    if (name == nullptr || *name == '\0') return Fail(ERROR_PATH_NOT_FOUND);
    if (win32::detail::IsDeviceName(name)) return OpenDevice(name, access, flags);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER);
    if (disposition == TRUNCATE_EXISTING && !(access & (GENERIC_WRITE | GENERIC_ALL)))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string path = win32::NativePath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (S_ISBLK(st.st_mode) && (access & (GENERIC_WRITE | GENERIC_ALL)))
            return Fail(ERROR_ACCESS_DENIED);
    }
    bool existed = false;
    int fd = OpenWithDisposition(path, AccessFlags(access), disposition, &existed);
    if (fd < 0) {
        // EEXIST comes only from CREATE_NEW or the exclusive create, and is reported as
        // ERROR_FILE_EXISTS rather than through PathError.
        if (errno == EEXIST) return Fail(ERROR_FILE_EXISTS);
        return Fail(win32::detail::PathError(errno, path));
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->path = path;
    file->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // A block device opened by path rather than by device name also becomes a device, with the
    // kernel's sector size and no simulated damage.
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        file->isDevice = file->isBlockDevice = true;
        int kernelSize = 0;
        if (::ioctl(fd, BLKSSZGET, &kernelSize) == 0 && kernelSize > 0)
            file->sectorSize = static_cast<DWORD>(kernelSize);
    }
    // Like Windows, success with CREATE_ALWAYS or OPEN_ALWAYS on an existing file leaves
    // ERROR_ALREADY_EXISTS, so a caller can tell reuse from creation.
    bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return win32::detail::AddHandle(std::move(file));
}

// Returns null with ERROR_INVALID_HANDLE when HandleAs finds no FileObject for the handle; callers
// return FALSE or an invalid value on null.
std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    auto file = win32::detail::HandleAs<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace

// Share mode, security attributes and the template handle are ignored.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    return OpenFile(lpFileName, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES sa, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplate) {
    // A null wide name fails with the same code OpenFile gives for a null or empty narrow name.
    if (lpFileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
    std::string name = win32::Utf16ToUtf8(lpFileName);
    return CreateFileA(name.c_str(), dwDesiredAccess, dwShareMode, sa, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplate);
}

namespace {

// Reads up to `size` bytes at `offset` (or at the position when `positioned` is
// false); a short count only at the end of the file. Bad ranges of a mapped
// device end the read where they start, with ERROR_CRC.
BOOL ReadAt(FileObject& file, bool positioned, uint64_t offset, char* out, DWORD size, DWORD* got) {
    *got = 0;
    // Sequential reads take the current position first, so alignment and damage checks see the
    // real offset.
    if (!positioned) {
        off_t position = ::lseek(file.fd, 0, SEEK_CUR);
        if (position < 0) {
            win32::SetLastErrorFromErrno();
            return FALSE;
        }
        offset = static_cast<uint64_t>(position);
    }
    // Device reads must be whole sectors at sector offsets: with 512-byte sectors, 4096 bytes at
    // offset 1024 passes, while 1000 bytes, or any size at offset 100, fails.
    if (file.isDevice && (size % file.sectorSize != 0 || offset % file.sectorSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Offsets past INT64_MAX cannot be passed to pread as off_t, so they are refused before any
    // I/O.
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the bytes before the first bad range are read; the cast loses nothing because
    // PrepareRead never returns more than size.
    const auto readable = static_cast<DWORD>(win32::detail::PrepareRead(file, offset, size));
    DWORD done = 0;
    // read and pread may return fewer bytes than asked, so the loop continues until the readable
    // part is done or the file ends.
    while (done < readable) {
        ssize_t n = positioned ? ::pread(file.fd, out + done, readable - done,
                                         static_cast<off_t>(offset + done))
                               : ::read(file.fd, out + done, readable - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *got = done;
            // A bad sector reads as Windows reports it.
            DWORD code = win32::ErrorFromErrno(errno);
            // EBADF means the fd was not opened for reading, which Windows reports as access
            // denied.
            if (errno == EBADF) code = ERROR_ACCESS_DENIED;
            if (file.isDevice && errno == EIO) code = ERROR_CRC;
            SetLastError(code);
            return FALSE;
        }
        // End of file stops the loop with a short count and success, as ReadFile does at end of
        // file.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    *got = done;
    // A read cut short by a bad range keeps the bytes before it in the buffer and in *got but
    // fails with ERROR_CRC; a bad range covering the offset gives 0 bytes and the same error.
    if (done == readable && readable < size) {
        SetLastError(ERROR_CRC);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Reads from the handle's current position and advances it; overlapped I/O is refused. The count
// is zeroed first so it holds 0 after early failures and the partial count after a bad-sector
// read.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD got = 0;
    BOOL ok = ReadAt(*file, false, 0, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, &got);
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
    return ok;
}

namespace win32 {

// Reads at an explicit offset through pread, which leaves the handle's position where it was; the
// same alignment and damage rules apply as for ReadFile.
BOOL ReadFileAt(HANDLE hFile, uint64_t offset, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                LPDWORD lpNumberOfBytesRead) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (lpBuffer == nullptr && nNumberOfBytesToRead > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD got = 0;
    BOOL ok = ReadAt(*file, true, offset, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, &got);
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
    return ok;
}

}  // namespace win32

// Device handles refuse every write with ERROR_ACCESS_DENIED, block devices opened by path
// included. The loop keeps writing after short counts; a write that returns 0 is taken as a full
// disk, and EBADF as a read-only handle.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (file->isDevice) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto* in = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            int err = n == 0 ? ENOSPC : errno;
            SetLastError(err == EBADF ? ERROR_ACCESS_DENIED : win32::ErrorFromErrno(err));
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

namespace {

// Moves the position; a target past `limit` is refused before anything moves.
bool Seek(FileObject& file, int64_t distance, DWORD method, int64_t* result,
          int64_t limit = INT64_MAX) {
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    // Any method other than FILE_BEGIN, FILE_CURRENT or FILE_END is ERROR_INVALID_PARAMETER,
    // before the position is read.
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = ::lseek(file.fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        // FILE_END takes its base from ObjectSize, so a block device seeks from its BLKGETSIZE64
        // size.
        uint64_t size = 0;
        if (!win32::detail::ObjectSize(file, &size)) return false;
        base = static_cast<int64_t>(size);
    }
    if (base < 0) {
        SetLastError(ERROR_SEEK);
        return false;
    }
    // Checked before adding, so base + distance cannot overflow; a target below zero and a sum
    // past INT64_MAX both give code 131. From position 100, a distance of -200 fails and the
    // position stays at 100.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(131);  // before the start of the file
        return false;
    }
    // limit lets SetFilePointer without a high part refuse targets whose position it could not
    // report.
    if (base + distance > limit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Every method ends in one absolute SEEK_SET, so the position moves only after all checks
    // pass.
    off_t target = ::lseek(file.fd, base + distance, SEEK_SET);
    if (target < 0) {
        win32::SetLastErrorFromErrno();
        return false;
    }
    *result = target;
    return true;
}

}  // namespace

// With a high part, the two LONGs form one signed 64-bit distance: low 0 with high 1 is +4 GiB,
// low 0xFFFFFFFF with high -1 is -1. Without it, lDistanceToMove alone is sign-extended. The new
// position's high half is written back through the same pointer.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr) {
        distance = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
            static_cast<uint32_t>(lDistanceToMove));
    }
    int64_t position = 0;
    // Without the high part a position past 4 GiB could not be told, so Windows refuses it.
    const int64_t limit = lpDistanceToMoveHigh ? INT64_MAX : 0xFFFFFFFELL;
    if (!Seek(*file, distance, dwMoveMethod, &position, limit)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    DWORD low = static_cast<DWORD>(position & 0xFFFFFFFF);
    // The caller tells this low part from a failure by the last error.
    if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    int64_t position = 0;
    if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

// A size whose low part equals INVALID_FILE_SIZE clears the last error so callers can tell it from
// failure; without lpFileSizeHigh, the high part is dropped.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = FileOf(hFile);
    uint64_t size = 0;
    if (!file || !win32::detail::ObjectSize(*file, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    DWORD low = static_cast<DWORD>(size & 0xFFFFFFFF);
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

// The handle and size are checked before lpFileSize, so a bad handle reports ERROR_INVALID_HANDLE
// even when lpFileSize is null.
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = FileOf(hFile);
    uint64_t size = 0;
    if (!file || !win32::detail::ObjectSize(*file, &size)) return FALSE;
    if (lpFileSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFileSize->QuadPart = static_cast<LONGLONG>(size);
    return TRUE;
}

// Null and INVALID_HANDLE_VALUE are refused without consulting the table; otherwise RemoveHandle
// decides, and the object's destructor runs once no call still holds a copy.
BOOL CloseHandle(HANDLE hObject) {
    if (hObject == nullptr || hObject == INVALID_HANDLE_VALUE ||
        !win32::detail::RemoveHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
