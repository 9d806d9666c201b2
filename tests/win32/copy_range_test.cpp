/*
 * Tests win32::CopyFileRange once in each of two modes chosen by SetKernelFileCopy: the kernel
 * copy and the buffered copy. Each instance works in its own fresh folder. The tests cover copies
 * from various offsets that append at the target's current position, a full disk reported as
 * ERROR_DISK_FULL, and refusal of bad handles, ranges and access. TearDown switches the kernel
 * copy back on for whatever runs afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

// Every case runs through the kernel copy and through the buffer.
class CopyRangeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        win32::SetKernelFileCopy(GetParam());
        folder_ = testsupport::FreshFolder(GetParam() ? "copy_range_kernel" : "copy_range_buffer");
    }
    void TearDown() override { win32::SetKernelFileCopy(true); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // EXPECT rather than ASSERT, so a failed open is recorded but INVALID_HANDLE_VALUE still goes
    // back to the caller.
    HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
        HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        return h;
    }
    // Moving by zero from FILE_CURRENT reads the file pointer without changing it.
    static int64_t Position(HANDLE h) {
        LARGE_INTEGER zero{}, now{};
        EXPECT_TRUE(SetFilePointerEx(h, zero, &now, FILE_CURRENT));
        return now.QuadPart;
    }
    std::string folder_;
};

// Bytes that differ from position to position, so a wrong offset shows.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // Each byte depends on its position, so data copied from a wrong offset does not match.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

TEST_P(CopyRangeTest, CopiesFromOffsetsAndAppendsAtTheTargetPosition) {
    // Larger than the copy buffer, so the buffered path takes several rounds.
    const std::string data = Pattern((3u << 20) + 777);
    testsupport::WriteText(Path("source"), data);
    struct Case {
        uint64_t offset;
        uint64_t bytes;
        uint64_t copied;  // what the end of the source leaves
    };
    const Case cases[] = {
        {0, 4096, 4096},
        {1, 3, 3},                              // odd offset and length
        {513, (2u << 20) + 1, (2u << 20) + 1},  // more than one buffer
        {data.size() - 100, 4096, 100},         // the source ends first
        {data.size(), 10, 0},                   // nothing left
        {data.size() + 5000, 10, 0},            // past the end
        {7, 0, 0},
    };
    HANDLE source = Open(Path("source"), GENERIC_READ, OPEN_EXISTING);
    LARGE_INTEGER sourceAt{};
    // The source pointer is put at 12345 before any copy; the end of the test checks that
    // CopyFileRange reads at its own offsets and leaves this pointer alone.
    sourceAt.QuadPart = 12345;
    ASSERT_TRUE(SetFilePointerEx(source, sourceAt, nullptr, FILE_BEGIN));
    HANDLE target = Open(Path("target"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    // What is already there stays: the copy goes on at the target's position.
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(target, "head", 4, &written, nullptr));
    std::string expected = "head";
    for (const Case& c : cases) {
        // Seeded with 99, so a call that never writes the count shows up as a mismatch.
        uint64_t copied = 99;
        EXPECT_TRUE(win32::CopyFileRange(source, c.offset, target, c.bytes, &copied))
            << c.offset << " " << GetLastError();
        EXPECT_EQ(copied, c.copied) << c.offset;
        // Cases at or past the end add nothing. For example, {size-100, 4096} finds only 100 bytes
        // left, so copied and the appended length are both 100.
        if (c.offset < data.size()) expected += data.substr(c.offset, c.copied);
        // The target pointer advances by each copy: after "head" and the first case it is at 4 +
        // 4096 = 4100.
        EXPECT_EQ(Position(target), static_cast<int64_t>(expected.size())) << c.offset;
    }
    EXPECT_EQ(Position(source), 12345) << "the source's own position is left alone";
    CloseHandle(source);
    CloseHandle(target);
    EXPECT_TRUE(testsupport::ReadText(Path("target")) == expected);
}

TEST_P(CopyRangeTest, FullDiskIsDiskFull) {
    testsupport::WriteText(Path("source"), Pattern(100000));
    HANDLE source = Open(Path("source"), GENERIC_READ, OPEN_EXISTING);
    // /dev/full opens, but every write fails for lack of space; the copy must report this as
    // ERROR_DISK_FULL with 0 bytes copied.
    HANDLE full = Open("/dev/full", GENERIC_WRITE, OPEN_EXISTING);
    uint64_t copied = 99;
    SetLastError(0);
    EXPECT_FALSE(win32::CopyFileRange(source, 10, full, 50000, &copied));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(copied, 0u);
    CloseHandle(full);
    CloseHandle(source);
}

TEST_P(CopyRangeTest, RefusesBadArguments) {
    testsupport::WriteText(Path("source"), "abc");
    HANDLE source = Open(Path("source"), GENERIC_READ, OPEN_EXISTING);
    HANDLE target = Open(Path("target"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE readOnly = Open(Path("source"), GENERIC_READ, OPEN_EXISTING);
    struct Case {
        HANDLE from;
        uint64_t offset;
        HANDLE to;
        uint64_t bytes;
        DWORD error;
    };
    // Null and invalid handles, an offset of 2^63, and an offset of 1 plus UINT64_MAX−1 bytes are
    // each refused with their own error. A target opened only for reading gets
    // ERROR_ACCESS_DENIED.
    const Case cases[] = {
        {nullptr, 0, target, 3, ERROR_INVALID_HANDLE},
        {source, 0, INVALID_HANDLE_VALUE, 3, ERROR_INVALID_HANDLE},
        {source, uint64_t{1} << 63, target, 1, ERROR_INVALID_PARAMETER},
        {source, 1, target, UINT64_MAX - 1, ERROR_INVALID_PARAMETER},
        {source, 0, readOnly, 3, ERROR_ACCESS_DENIED},  // as WriteFile answers
    };
    for (const Case& c : cases) {
        uint64_t copied = 99;
        SetLastError(0);
        EXPECT_FALSE(win32::CopyFileRange(c.from, c.offset, c.to, c.bytes, &copied));
        EXPECT_EQ(GetLastError(), c.error) << c.offset << " " << c.bytes;
        EXPECT_EQ(copied, 0u);
    }
    // None of the refused calls may write anything to the target.
    EXPECT_EQ(testsupport::ReadText(Path("target")), "");
    CloseHandle(readOnly);
    CloseHandle(target);
    CloseHandle(source);
}

// The instances are named Kernel and Buffer after the mode each one sets.
INSTANTIATE_TEST_SUITE_P(Paths, CopyRangeTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Kernel" : "Buffer"; });

}  // namespace
