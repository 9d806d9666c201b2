// The copy of a recovered file to its target, through the kernel copy and
// through the buffer: a source that ends inside the file, a full target disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disk/fat/x_array.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/target_name.h"
#include "platform/win32/copy_range.h"
#include "tests/support/disk/fat_listing.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace fattest;

namespace {

const Row* FindRow(const std::vector<Listed>& listing, const std::string& path) {
    for (const auto& l : listing)
        if (l.path == path) return &l.row;
    return nullptr;
}

class FatCopy : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        InstallErrorHook();
        win32::SetKernelFileCopy(GetParam());
        folder_ = testsupport::ScratchFolder(GetParam() ? "fat_copy_kernel" : "fat_copy_buffer");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { win32::SetKernelFileCopy(true); }

    // Opens a private copy of fat16.img and finds big.bin in it.
    void Open() {
        image_ = folder_ + "/fat16.img";
        std::filesystem::copy_file(fixtures::PathOf("fat16.img"), image_,
                                   std::filesystem::copy_options::overwrite_existing);
        VZ_Source source{};
        source.ImageFileName = image_.data();
        source.Flags = VZ_FILE;
        ASSERT_TRUE(drive_.LoadDisk(&source));
        table_.reset(drive_.FatLoadTable());
        ASSERT_TRUE(table_);
        std::vector<Listed> listing;
        ListTree(drive_, table_.get(), 0, "", listing);
        const Row* big = FindRow(listing, "big.bin");
        ASSERT_TRUE(big);
        big_ = *big;
    }

    uintptr_t Recover(const std::string& folder, const std::string& name) {
        sizes_ = MakeFatChainSizes(big_.size, static_cast<uint32_t>(drive_.BytesPerCluster));
        FatRecoverRequest request{name.c_str(),
                                  folder.c_str(),
                                  static_cast<uint32_t>(big_.data),
                                  static_cast<uint32_t>(big_.size),
                                  table_.get(),
                                  0,
                                  0};
        request.Outcome = &outcome_;
        X_Array<uint32_t> list;
        drive_.FatBuildClusterChain(&request, &list, &sizes_);
        EXPECT_EQ(static_cast<uint32_t>(list.Count), sizes_.ClusterCount);
        return drive_.FatRecoverFile(&request, &list, &sizes_);
    }

    std::string folder_, image_;
    VZ_Drive drive_;
    std::unique_ptr<uint8_t, decltype(&std::free)> table_{nullptr, &std::free};
    Row big_;
    FatChainSizes sizes_{};
    RecoverOutcome outcome_;
};

TEST_P(FatCopy, SourceEndingInsideTheFileEndsTheFile) {
    Open();
    auto manifest = fixtures::Manifest("fat16");
    auto entry = fixtures::Find(manifest, "big.bin");
    ASSERT_TRUE(entry);
    auto want = entry->Content();
    ASSERT_TRUE(want);
    // The image loses its end after it was opened, part way into a sector of
    // a cluster of big.bin.
    uint64_t bps = static_cast<uint64_t>(drive_.BytesPerSector);
    uint64_t bpc = static_cast<uint64_t>(drive_.BytesPerCluster);
    uint64_t start =
        (drive_.FatFirstDataSector() + (big_.data - 2) * drive_.SectorsPerCluster) * bps;
    uint64_t kept = 100 * bpc + 777;
    ASSERT_LT(kept, want->size());
    std::filesystem::resize_file(image_, start + kept);
    want->resize(kept);

    // Past the source's end there is nothing of the file: it is kept as far
    // as the source holds it, to the byte, with no zeros for the rest, and
    // the outcome says where and why it ends.
    ASSERT_EQ(Recover(folder_, "big.bin"), 1u);
    auto got = testsupport::TryReadBytes(JoinTargetPath(folder_, "big.bin"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), kept);
    EXPECT_TRUE(*got == *want);
    EXPECT_EQ(outcome_.Unreadable, 0u);
    EXPECT_EQ(outcome_.Cut, RecoverCut::SourceEnds);
    EXPECT_EQ(outcome_.Written, kept);
}

TEST_P(FatCopy, FullTargetDiskIsAFailure) {
    Open();
    EXPECT_EQ(Recover("/dev", "full"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, FatCopy, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Kernel" : "Buffer"; });

}  // namespace
