/*
 * Keeps a per-thread last-error code, turns errno values into Windows error codes and answers
 * FormatMessage requests from a fixed table of English system texts. SetLastError and GetLastError
 * read and write one thread_local slot, so each thread sees only the codes its own calls left.
 * FormatMessageA and FormatMessageW share SystemText, which checks the flags and looks up the
 * code; the wide form converts the UTF-8 text to UTF-16 before copying. With
 * FORMAT_MESSAGE_ALLOCATE_BUFFER the text goes into a LocalAlloc block, which LocalFree releases
 * with free to match its calloc or malloc.
 */
#include "platform/win32/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace {

// Starts at ERROR_SUCCESS in every new thread; thread_local keeps one thread's failure from
// overwriting another's before that thread reads it.
thread_local DWORD g_lastError = ERROR_SUCCESS;

// One row of the message table: a Windows error code and its text, stored without a line end.
struct MessageText {
    DWORD code;
    const char* text;
};

// The system's own English wording, as the error log and message boxes show it.
constexpr MessageText kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {298, "Too many posts were made to a semaphore."},
    {487, "Attempt to access invalid address."},
    {534, "Arithmetic result exceeded 32 bits."},
    {1004, "Invalid flags."},
    {1010, "The configuration registry key is invalid."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1127, "While accessing the hard disk, a disk operation failed even after retries."},
    {1167, "The device is not connected."},
    {1168, "Element not found."},
    {1314, "A required privilege is not held by the client."},
    {1460, "This operation returned because the timeout period expired."},
    {1785, "The disk media is not recognized. It may not be formatted."},
};

// Linear scan of kMessages that returns the first row with the code; a code with no row, such as
// 7, gives nullptr, which SystemText turns into ERROR_MR_MID_NOT_FOUND.
const char* FindMessage(DWORD code) {
    for (const auto& m : kMessages) {
        if (m.code == code) return m.text;
    }
    return nullptr;
}

// The text with the system's line end, or false when the call cannot give one.
bool SystemText(DWORD flags, DWORD code, std::string* text) {
    // Only system messages are served: a call without FORMAT_MESSAGE_FROM_SYSTEM, or one that also
    // asks for FORMAT_MESSAGE_FROM_STRING, is refused with ERROR_INVALID_PARAMETER before any
    // lookup.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const char* found = FindMessage(code);
    if (found == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return false;
    }
    *text = found;
    *text += "\r\n";
    return true;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }

// Overwrites only the calling thread's code; paths that must signal a success the caller could
// mistake for failure call it with ERROR_SUCCESS explicitly, as SetFilePointer and GetFileSize do.
void SetLastError(DWORD code) { g_lastError = code; }

// Source, language and arguments are ignored; the text is the table's wording plus "\r\n". Without
// the allocate flag nSize must exceed the text length so the NUL fits: for code 5, "Access is
// denied.\r\n" is 19 characters, so nSize 19 fails with ERROR_INSUFFICIENT_BUFFER and nSize 20
// succeeds and returns 19.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                     void*) {
    std::string text;
    // When lpBuffer is null the || short-circuits and SystemText never runs, so the next line sets
    // the error; when SystemText fails it has already set its own code.
    if (lpBuffer == nullptr || !SystemText(dwFlags, dwMessageId, &text)) {
        if (lpBuffer == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // Here nSize is a minimum allocation rather than a capacity: the block is the larger of
        // text plus NUL and nSize, so a 19-character text with nSize 0 gets 20 bytes and with
        // nSize 64 gets 64.
        size_t bytes = std::max<size_t>(text.size() + 1, nSize);
        auto* block = static_cast<char*>(LocalAlloc(LPTR, bytes));
        if (block == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(text.size());
    }
    // The text plus its NUL needs size + 1 characters, so a buffer exactly as long as the text
    // also fails.
    if (nSize <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Same rules as FormatMessageA, counted in UTF-16 units: the length returned and compared with
// nSize is that of the converted text, which for these ASCII texts equals the byte count.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize,
                     void*) {
    std::string text;
    if (lpBuffer == nullptr || !SystemText(dwFlags, dwMessageId, &text)) {
        if (lpBuffer == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string wide = win32::Utf8ToUtf16(text);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // The block holds at least nSize units of two bytes each; nSize again only raises the
        // minimum, it never limits the copy.
        size_t units = std::max<size_t>(wide.size() + 1, nSize);
        auto* block = static_cast<char16_t*>(LocalAlloc(LPTR, units * sizeof(char16_t)));
        if (block == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(wide.size());
    }
    if (nSize <= wide.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return static_cast<DWORD>(wide.size());
}

// Flags other than LMEM_ZEROINIT are ignored. A zero size is rounded up to one byte, so a
// successful call does not hand back nullptr, which callers read as failure; on failure the last
// error is ERROR_NOT_ENOUGH_MEMORY.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1)
                                           : std::malloc(uBytes ? uBytes : 1);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Always returns nullptr, the success value; a null hMem is accepted because free ignores a null
// pointer.
HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

namespace win32 {

// Several errno values share one code (ENOSPC and EDQUOT both give ERROR_DISK_FULL) and any errno
// not listed becomes ERROR_GEN_FAILURE, so the mapping cannot be reversed to recover the errno.
DWORD ErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        // EISDIR counts as access denied, the same answer OpenFile gives when asked to open a
        // directory.
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENXIO:
        case ENODEV:
        // A device with no medium in it reads as ERROR_NOT_READY, like the missing-device cases
        // above.
        case ENOMEDIUM:
            return ERROR_NOT_READY;
        case ESPIPE:
            return ERROR_SEEK;
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EINVAL:
        case EFAULT:
            return ERROR_INVALID_PARAMETER;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENOSYS:
            return ERROR_CALL_NOT_IMPLEMENTED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        // EAGAIN is folded into ERROR_BUSY, so callers see a busy resource rather than a request
        // to retry.
        case EBUSY:
        case EAGAIN:
            return ERROR_BUSY;
        case EXDEV:
            return 17;  // not the same device
        case EFBIG:
            return 223;  // larger than the file system allows
        case EOVERFLOW:
            return ERROR_ARITHMETIC_OVERFLOW;
        // EIO stays the generic device error here; ReadAt raises it to ERROR_CRC only for device
        // handles.
        case EIO:
            return ERROR_IO_DEVICE;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Reads errno once on entry, so it must run right after the failing call, before anything else can
// change errno.
DWORD SetLastErrorFromErrno() {
    DWORD code = ErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

}  // namespace win32
