/*
 * Tests the Windows error layer. It checks how win32::ErrorFromErrno maps errno values to Windows
 * codes, and that the last error is kept per thread and left alone by a call that succeeds. It
 * also checks that FormatMessage produces English system texts, can allocate its buffer for
 * LocalFree, and fails with set codes. Each check reads GetLastError directly after the call it
 * tests, so nothing may run in between.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

// Several errno values fold into one Windows code (EACCES and EPERM, ENOSPC and EDQUOT), so the
// mapping is many-to-one and cannot be reversed.
TEST(LastError, MapsErrnoToWindowsNumbers) {
    struct Case {
        int err;
        DWORD code;
    };
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ETIMEDOUT, ERROR_TIMEOUT},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EROFS, ERROR_WRITE_PROTECT},
        {EIO, ERROR_IO_DEVICE},
        {EBADF, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // strerror names the errno in a failure message, so a broken row can be read without
        // looking up the number.
        EXPECT_EQ(win32::ErrorFromErrno(c.err), c.code) << std::strerror(c.err);
    }
}

// The new thread must start at ERROR_SUCCESS rather than inherit its creator's code, and its own
// SetLastError must not reach the main thread.
TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_DISK_FULL);
    // Preset to a nonzero value, so a lambda that never ran cannot match ERROR_SUCCESS by
    // accident.
    DWORD seenByOther = 0xDEAD;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    });
    // Joining before the checks makes the other thread's write to seenByOther visible.
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

TEST(LastError, SuccessfulReadKeepsAnEarlierCode) {
    std::string folder = testsupport::FreshFolder("errors_keep");
    testsupport::WriteText(folder + "/a.bin", "abc");
    HANDLE file = CreateFileA((folder + "/a.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Set after CreateFileA, so only ReadFile runs between setting the code and checking it.
    SetLastError(ERROR_TIMEOUT);
    char buffer[8];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    CloseHandle(file);
}

TEST(FormatMessage, GivesEnglishSystemTextsEndingInCrLf) {
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    };
    for (const auto& c : cases) {
        char buffer[256];
        DWORD n =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           c.code, LANG_USER_DEFAULT, buffer, sizeof buffer, nullptr);
        // n counts the characters without the terminating NUL, so the string built from it must
        // match the text exactly.
        EXPECT_EQ(std::string(buffer, n), c.text) << c.code;
    }
}

// With the allocate flag, the buffer argument is the address of a char pointer that receives the
// text, and a size of 0 lets the call pick the length.
TEST(FormatMessage, AllocatesTheBufferForLocalFree) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_SHARING_VIOLATION, 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_EQ(std::string(text).substr(n - 3), ".\r\n");
    // LocalFree returns null when it frees the block.
    EXPECT_EQ(LocalFree(text), nullptr);

    char16_t* wide = nullptr;
    n = FormatMessageW(0x1300, nullptr, ERROR_PATH_NOT_FOUND, LANG_USER_DEFAULT,
                       reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(win32::Utf16ToUtf8(wide), "The system cannot find the path specified.\r\n");
    EXPECT_EQ(n, std::char_traits<char16_t>::length(wide));
    LocalFree(wide);
}

TEST(FormatMessage, FailsForUnknownCodesAndSmallBuffers) {
    char* text = nullptr;
    EXPECT_EQ(FormatMessageA(0x1300, nullptr, 0x7FFF1234, 0x400, reinterpret_cast<LPSTR>(&text), 0,
                             nullptr),
              0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

    // Five bytes cannot hold the message, so the call returns 0 instead of a cut text.
    char small[5];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small,
                             sizeof small, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
