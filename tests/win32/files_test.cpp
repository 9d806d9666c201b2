/*
 * Tests the file calls of the Windows layer against real files in a fresh scratch folder for each
 * test. It covers creation dispositions and their last-error codes, counts at end of file and on a
 * full device, 64-bit positions and the split high/low SetFilePointer form, and the mode and
 * close-on-exec flag of new files. It also covers backslash and UTF-16 names, misused handles, and
 * the program, Windows and current directory queries with their overrides. FilesTest::SetUp makes
 * the folder, and Path joins a name onto it with a forward slash.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testsupport::FreshFolder("files"); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// Each row uses its own file named by its index (d0, d1, ...), so an earlier row's file cannot
// change a later row's outcome.
TEST_F(FilesTest, DispositionsFollowWindows) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;          // the last error after the call
        const char* content;  // the file's content afterwards ("-" when there is no file)
    };
    // CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed yet report ERROR_ALREADY_EXISTS.
    // CREATE_ALWAYS and TRUNCATE_EXISTING empty the file. Dispositions 0 and 6 are refused without
    // creating anything.
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {0, true, false, ERROR_INVALID_PARAMETER, "old"},
        {6, false, false, ERROR_INVALID_PARAMETER, "-"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = Path("d" + std::to_string(i++));
        if (c.exists) testsupport::WriteText(path, "old");
        // Seeding a foreign code shows whether the call sets the last error: success rows expect
        // ERROR_SUCCESS, so the call must clear it, not just leave it.
        SetLastError(0xBEEF);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "disposition " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error)
            << "disposition " << c.disposition << " exists " << c.exists;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::string expected = c.content;
        if (expected == "-")
            EXPECT_FALSE(testsupport::Exists(path));
        else
            EXPECT_EQ(testsupport::ReadText(path), expected);
    }
}

// A missing folder on the way gives ERROR_PATH_NOT_FOUND. An empty name only has to fail, with no
// code checked. Opening a folder as a file gives ERROR_ACCESS_DENIED.
TEST_F(FilesTest, MissingFolderOnTheWayIsPathNotFound) {
    EXPECT_EQ(
        CreateFileA(Path("nope/file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A folder is no file.
    EXPECT_EQ(CreateFileA(folder_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, ReadAccessNeverWrites) {
    testsupport::WriteText(Path("src"), "source");
    HANDLE h = CreateFileA(Path("src").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Preset nonzero, so the check below proves the failed write sets the count to 0.
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written, 0u);
    CloseHandle(h);
    EXPECT_EQ(testsupport::ReadText(Path("src")), "source");
}

// Each step seeks from the start, so the steps are independent. At 6, asking for 100 yields the 4
// remaining bytes; at 10 or 20, at or past the end, the read yields 0; a request for 0 bytes also
// yields 0. Reading at or past the end still counts as success.
TEST_F(FilesTest, ShortReadAtTheEndSucceedsWithTheCount) {
    testsupport::WriteText(Path("ten"), "0123456789");
    HANDLE h =
        CreateFileA(Path("ten").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Step {
        LONG seek;
        DWORD ask;
        DWORD got;
    };
    const Step steps[] = {{0, 4, 4}, {6, 100, 4}, {10, 5, 0}, {20, 5, 0}, {3, 0, 0}};
    for (const Step& s : steps) {
        ASSERT_EQ(SetFilePointer(h, s.seek, nullptr, FILE_BEGIN), static_cast<DWORD>(s.seek));
        char buffer[128];
        // Preset so that a count the call leaves untouched fails the check.
        DWORD read = 99;
        EXPECT_TRUE(ReadFile(h, buffer, s.ask, &read, nullptr)) << s.seek;
        EXPECT_EQ(read, s.got) << s.seek;
    }
    CloseHandle(h);
}

TEST_F(FilesTest, WriteWritesTheWholeCountOrReportsDiskFull) {
    HANDLE h =
        CreateFileA(Path("out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<char> data(300000, 'z');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    EXPECT_EQ(written, data.size());
    CloseHandle(h);
    EXPECT_EQ(testsupport::ReadText(Path("out")).size(), data.size());

    // /dev/full answers every write with ENOSPC, as a full volume does.
    HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    // /dev/full fails the write with ENOSPC, which the layer must report as ERROR_DISK_FULL.
    EXPECT_FALSE(WriteFile(full, data.data(), 512, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    CloseHandle(full);
}

TEST_F(FilesTest, PositionsAndSizesAre64Bit) {
    HANDLE h = CreateFileA(Path("big").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 0x140000010 is 5 GiB plus 16 bytes, so its high 32 bits are 1 and its low 32 bits are
    // 0x40000010.
    const LONGLONG far = 0x140000010LL;  // past 4 GiB; the file stays sparse
    LARGE_INTEGER to{}, now{};
    to.QuadPart = far;
    ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, far);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "END", 3, &written, nullptr));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, far + 3);
    DWORD high = 0;
    // After "END" the size is 0x140000013: GetFileSize returns the low part 0x40000013 and stores
    // the high part 1 through high.
    EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>((far + 3) & 0xFFFFFFFF));
    EXPECT_EQ(high, 1u);

    LONG moveHigh = -1;  // with the high part the distance is 64-bit: -1:-3 is -3
    // Moving -3 from the end (0x140000013) lands on far (0x140000010). The low part 0x40000010 is
    // returned and the high part 1 is written back through moveHigh.
    EXPECT_EQ(SetFilePointer(h, -3, &moveHigh, FILE_END), static_cast<DWORD>(far & 0xFFFFFFFF));
    EXPECT_EQ(moveHigh, 1);
    char back[3];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, back, 3, &read, nullptr));
    EXPECT_EQ(std::string(back, read), "END");

    // Before the start: refused, position kept.
    LARGE_INTEGER before{};
    before.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(h, before, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), 131u);
    LARGE_INTEGER zero{}, at{};
    ASSERT_TRUE(SetFilePointerEx(h, zero, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, far + 3);
    CloseHandle(h);
}

// A low part of 0xFFFFFFFF is both a valid position and INVALID_SET_FILE_POINTER, and only the
// last error tells them apart. That is why ERROR_ACCESS_DENIED is planted first: a successful move
// must reset it to NO_ERROR.
TEST_F(FilesTest, SetFilePointerTellsALowPartOfAllOnesFromFailure) {
    HANDLE h = CreateFileA(Path("ones").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetLastError(ERROR_ACCESS_DENIED);
    // High 0 and low -1 combine into the distance 0xFFFFFFFF, a valid position just under 4 GiB,
    // not -1.
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN),
              INVALID_SET_FILE_POINTER);  // 0x00000000FFFFFFFF
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));

    // Without the high part a target past 4 GiB is refused and nothing moves.
    ASSERT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
    EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
    CloseHandle(h);
}

TEST_F(FilesTest, CreatedFilesHaveNoExecuteBitAndCloseOnExec) {
    // Fixing the umask around the create makes the expected 0644 independent of the runner's
    // umask, and shows that no execute bit is requested.
    mode_t old = ::umask(022);
    HANDLE h = CreateFileA(Path("mode").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ::umask(old);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct stat st {};
    ASSERT_EQ(::stat(Path("mode").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Every descriptor of this process that names the file is close-on-exec.
    int found = 0;
    // Scans descriptors 3 to 1023 through their /proc/self/fd links. Exactly one must name the
    // file, and it must carry FD_CLOEXEC. The link text is compared as a plain string against
    // Path("mode"), so this relies on the scratch folder being an absolute path.
    for (int fd = 3; fd < 1024; ++fd) {
        char link[512];
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        // readlink does not add a terminator; the size - 1 above leaves room for the NUL written
        // here.
        link[n] = '\0';
        if (std::string(link) != Path("mode")) continue;
        ++found;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_EQ(found, 1);
    CloseHandle(h);
}

// Backslashes in both the narrow and the wide name must act as folder separators. The file is read
// back through a forward-slash path, and the Cyrillic name reaches CreateFileW as UTF-16.
TEST_F(FilesTest, BackslashesSeparateFoldersAndWideNamesWork) {
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\sub").c_str(), nullptr));
    std::u16string name = win32::Utf8ToUtf16(folder_ + "\\sub\\Файл.txt");
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "hi", 2, &written, nullptr);
    CloseHandle(h);
    EXPECT_EQ(testsupport::ReadText(Path("sub/Файл.txt")), "hi");
}

TEST_F(FilesTest, ClosingTwiceAndBadHandlesAreRefused) {
    HANDLE h = CreateFileA(Path("c").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    // A second close of the same value is refused. ReadFile then refuses the stale, null and
    // INVALID_HANDLE_VALUE handles, and only the last one's code is checked.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    char b[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(h, b, 4, &n, nullptr));
    EXPECT_FALSE(ReadFile(nullptr, b, 4, &n, nullptr));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, b, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The executable keeps its own name under the override; only the folder part is replaced.
TEST_F(FilesTest, ProgramAndWindowsFoldersFollowTheOverrides) {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    std::string exe(buffer, n);
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "win32_files_test");

    win32::SetProgramFolderOverride(folder_);
    n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), folder_ + "/win32_files_test");
    // A cut name: the buffer size, NUL-terminated, and the insufficient-buffer code.
    char small[5];
    // The cut result holds the first four characters of the path plus a NUL, and the return value
    // equals the buffer size.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    win32::SetProgramFolderOverride("");

    std::string windows = folder_ + "/win/dir";
    win32::SetWindowsDirectoryOverride(windows);
    // A buffer of 3 is too small for the path, so the call returns the size it needs including the
    // NUL: one more than the length returned on success just below.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 3), windows.size() + 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), windows.size());
    EXPECT_EQ(std::string(buffer), windows);
    EXPECT_EQ(win32::WindowsDirectory(), windows);
    EXPECT_TRUE(testsupport::Exists(windows));  // made on first use
    win32::SetWindowsDirectoryOverride("");
}

// The old working directory is saved first and restored at the end, because the working directory
// is shared by the whole process.
TEST_F(FilesTest, CurrentDirectoryRoundTrips) {
    char old[MAX_PATH * 4];
    ASSERT_GT(GetCurrentDirectoryA(sizeof old, old), 0u);
    std::u16string target = win32::Utf8ToUtf16(folder_);
    ASSERT_TRUE(SetCurrentDirectoryW(target.c_str()));
    char now[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof now, now);
    EXPECT_EQ(std::string(now, n), folder_);
    EXPECT_EQ(GetCurrentDirectoryA(2, now), n + 1);  // too small: the size with the NUL
    EXPECT_FALSE(SetCurrentDirectoryA((folder_ + "/missing").c_str()));
    // A missing target reports ERROR_FILE_NOT_FOUND here, not ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(SetCurrentDirectoryA(old));
}

}  // namespace
