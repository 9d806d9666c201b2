// Memory running out while an NTFS volume's tree is built or listed: the
// failure is reported with the system's text and the call returns; nothing
// escapes to the window (whose busy state would stay set).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/ntfs_synthetic_volume.h"
#include "tests/support/scratch.h"

namespace {

std::atomic<bool> g_refuse{false};

}  // namespace

// While g_refuse is set, every allocation through new of 16 KiB or more
// fails, as a large one does when memory runs short; the small ones of the
// report itself still succeed.
void* operator new(std::size_t size) {
    if (g_refuse.load() && size >= 16384) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return g_refuse.load() && size >= 16384 ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace ntfstest;

namespace {

// Runs `step` with allocations refused; true when it reported running out.
template <typename Step>
bool ReportsNoMemory(Step step) {
    NtRec().reported.clear();
    g_refuse = true;
    step();
    g_refuse = false;
    return !NtRec().reported.empty() &&
           NtRec().reported.back().find("Not enough memory") != std::string::npos;
}

TEST(OutOfMemory, IsReportedAndNeverThrown) {
    SynthVolume v;
    for (uint32_t i = 20; i < 40; ++i)
        v.Put(i, v.FileRecord(5, u"f.txt", {ResidentAttr(0x80, {1})}));
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    const std::string image =
        testsupport::FreshFolderForThisTest(tmp ? tmp : "/tmp/trovex-test") + "/v.img";
    ASSERT_TRUE(v.Save(image));
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, image));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    ThreadStatus status = NtStatus();
    TreeNodeData record{};
    status.CurrentNodeData = &record;

    EXPECT_TRUE(ReportsNoMemory([&] { o.drive.NtListFolder(&status, true); }));
    EXPECT_TRUE(ReportsNoMemory([&] { EXPECT_FALSE(o.drive.NtBuildFilesTree(nullptr)); }));
    // With memory back, all is as before.
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    EXPECT_EQ(rows.size(), 21u);  // $MFT and the twenty files
}

}  // namespace
