// A deleted NTFS file whose clusters other files hold now (ntfstaken: files
// deleted, then a volume written to after a remount): judged by the volume's
// $Bitmap, read once per volume, against what The Sleuth Kit reads of the
// bitmap and of each file's runs (clusters.tsv). Every cluster in use: the
// file fails and nothing of it is written, to a file or to memory. Some:
// it is written as its runs lead, equal to icat, and the outcome says how
// many and from which byte. None, a resident file and a live file: written
// whole. A bitmap that cannot be read leaves the claims of the volume's
// other records to judge alone, and each deleted file carries the volume's
// note, for the window to say; a read the user stopped is not kept, nor are
// claims that cannot be gathered asked for again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/ntfs/nt_volume_bitmap.h"
#include "disk/ntfs/nt_volume_claims.h"
#include "disk/source/recover_outcome.h"
#include "layout/le.h"
#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

using namespace ntfstest;

fixtures::Volume Taken() {
    const auto v = fixtures::FindVolume("ntfstaken", "taken.tsv");
    return v ? *v : fixtures::Volume{};
}

// How a file came out.
struct Written {
    uintptr_t result = 0;
    RecoverOutcome outcome;
    std::optional<std::vector<uint8_t>> bytes;  // the file, or the block's first `size` bytes
};

Written Recover(VZ_Drive& drive, uint32_t record, const std::string& folder, bool memory,
                uint64_t size) {
    Written w;
    std::filesystem::remove(folder + "/out.bin");
    NtRecoverRequest request{"out.bin", folder.c_str(), record, 0, 0, 16, uint8_t(memory), 0};
    request.outcome = &w.outcome;
    w.result = drive.NtRecoverFile(&request);
    if (!memory) {
        w.bytes = testsupport::TryReadBytes(folder + "/out.bin");
    } else if (w.result) {
        const auto* p = reinterpret_cast<const uint8_t*>(w.result);
        w.bytes = std::vector<uint8_t>(p, p + size);
        std::free(reinterpret_cast<void*>(w.result));
    }
    return w;
}

// Lines that name the volume's bitmap, or the claims of its records.
size_t VolumeLines(const std::vector<std::string>& lines) {
    return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("$Bitmap") != std::string::npos ||
               line.find("cannot be gathered") != std::string::npos;
    }));
}

// Every deleted file as The Sleuth Kit reads the bitmap and its runs, and
// the live files, whose clusters are in use and never judged; to a file and
// into memory, as the preview takes it.
TEST(TakenClusters, EachDeletedFileIsJudgedAsTheBitmapMarksItsClusters) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty()) << "TROVEX_FIXTURES is not set: the disk images are missing";
    const auto manifest = fixtures::Manifest(v.name);
    const auto judged = fixtures::ClustersInUse(v.name);
    ASSERT_EQ(judged.size(), 6u);
    const std::string folder = testsupport::FreshFolderForThisTest();
    NtOpened opened;
    ASSERT_TRUE(NtOpen(opened.drive, v));
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    size_t failed = 0, kept = 0, whole = 0;
    for (const auto& d : judged) {
        SCOPED_TRACE(d.path);
        const auto entry = fixtures::Find(manifest, d.path);
        const uint64_t size = entry ? entry->size : 0;
        for (bool memory : {false, true}) {
            SCOPED_TRACE(memory ? "into memory" : "to a file");
            const Written w = Recover(opened.drive, RecordOf(d.inode), folder, memory, size);
            if (d.clusters != 0 && d.inUse == d.clusters) {
                EXPECT_EQ(w.result, 0u);
                EXPECT_FALSE(w.bytes.has_value()) << "nothing of it is written";
                EXPECT_TRUE(w.outcome.Overwritten);
                EXPECT_EQ(w.outcome.TakenClusters, d.clusters);
                EXPECT_FALSE(w.outcome.Ntfs.fault) << "its record is whole";
                failed += !memory;
                continue;
            }
            ASSERT_TRUE(entry && entry->Content());
            ASSERT_NE(w.result, 0u);
            EXPECT_EQ(w.bytes, entry->Content());
            EXPECT_FALSE(w.outcome.Overwritten);
            EXPECT_EQ(w.outcome.TakenClusters, d.inUse);
            if (d.inUse) {
                EXPECT_EQ(w.outcome.OwnClusters, d.clusters);
                EXPECT_EQ(w.outcome.FirstTaken, d.firstByte);
                EXPECT_FALSE(w.outcome.WholeAllocation());
                kept += !memory;
            } else {
                EXPECT_TRUE(w.outcome.Whole());
                whole += !memory;
            }
        }
    }
    // x.txt, a.bin and l.bin; p.txt; y.bin and the resident r.txt.
    EXPECT_EQ(failed, 3u);
    EXPECT_EQ(kept, 1u);
    EXPECT_EQ(whole, 2u);
    for (const char* live : {"new.bin", "late.bin"}) {
        SCOPED_TRACE(live);
        const auto e = fixtures::Find(manifest, live);
        ASSERT_TRUE(e && e->Content() && !e->deleted);
        const Written w = Recover(opened.drive, RecordOf(e->inode), folder, false, e->size);
        ASSERT_EQ(w.result, 1u);
        EXPECT_EQ(w.bytes, e->Content());
        EXPECT_TRUE(w.outcome.Whole());
    }
    EXPECT_TRUE(NtRec().reported.empty()) << NtRec().reported.front();
}

// The bitmap is read for the first deleted file judged and kept: a file
// judged after it is judged by the copy the drive holds, not by the volume
// (marked free there, a.bin's clusters are told by the record of new.bin,
// which holds them). Releasing the MFT state lets it go, and what the
// records claim with it.
TEST(TakenClusters, TheBitmapIsReadOncePerVolume) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    const auto manifest = fixtures::Manifest(v.name);
    const auto x = fixtures::Find(manifest, "d/x.txt"), a = fixtures::Find(manifest, "d/a.bin");
    ASSERT_TRUE(x && a && a->Content());
    const std::string folder = testsupport::FreshFolderForThisTest();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v));
    EXPECT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapNotRead);
    // A live file does not ask for it.
    const auto late = fixtures::Find(manifest, "late.bin");
    ASSERT_TRUE(late);
    EXPECT_NE(Recover(drive, RecordOf(late->inode), folder, false, late->size).result, 0u);
    EXPECT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapNotRead);
    EXPECT_EQ(Recover(drive, RecordOf(x->inode), folder, false, x->size).result, 0u);
    ASSERT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapRead);
    // What the drive holds is what it judges by: marked free, none of
    // a.bin's clusters is in use, and the live new.bin's record claims them.
    std::fill(drive.NtBitmap.begin(), drive.NtBitmap.end(), 0);
    const Written w = Recover(drive, RecordOf(a->inode), folder, false, a->size);
    EXPECT_EQ(w.result, 0u);
    EXPECT_EQ(w.outcome.TakenClusters, 0u);
    EXPECT_EQ(w.outcome.Rewritten.clusters, 16u);
    EXPECT_EQ(w.outcome.Rewritten.by, "new.bin");
    EXPECT_TRUE(w.outcome.Overwritten);
    ASSERT_EQ(drive.NtClaimsState, VZ_Drive::NtClaimsGathered);
    NtReleaseMftState(drive);
    EXPECT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapNotRead);
    EXPECT_TRUE(drive.NtBitmap.empty());
    EXPECT_EQ(drive.NtClaimsState, VZ_Drive::NtClaimsNotGathered);
    EXPECT_EQ(drive.NtClaims.Pieces(), 0u);
}

// The read of the bitmap that a Stop cut short keeps nothing, neither the
// part it read nor the verdict that it cannot be read: the next deleted
// file reads it again and is judged by it.
TEST(TakenClusters, ABitmapReadTheUserStoppedIsNotKept) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    const auto manifest = fixtures::Manifest(v.name);
    const auto x = fixtures::Find(manifest, "d/x.txt");
    ASSERT_TRUE(x);
    const std::string folder = testsupport::FreshFolderForThisTest();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v));
    drive.Cancel.Raise();
    EXPECT_EQ(NtVolumeBitmapOf(drive), nullptr);
    EXPECT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapNotRead);
    EXPECT_TRUE(drive.NtBitmap.empty());
    EXPECT_FALSE(NtVolumeBitmapUnreadable(drive));
    // The recovery clears the stop as it starts: x.txt, every cluster of
    // which other files hold, fails by the bitmap read anew.
    const Written w = Recover(drive, RecordOf(x->inode), folder, false, x->size);
    EXPECT_EQ(w.result, 0u);
    EXPECT_TRUE(w.outcome.Overwritten);
    EXPECT_EQ(w.outcome.VolumeNotes, 0u);
    EXPECT_EQ(drive.NtBitmapState, VZ_Drive::NtBitmapRead);
}

// Record 6 no longer a FILE record: the bitmap cannot be read. Every
// deleted file is judged by what the other records claim alone: here, the
// live files that hold its clusters claim those the bitmap marked in use.
// None is called whole: its outcome carries the volume's note, which the
// window says; the disk layer says nothing of it itself.
TEST(TakenClusters, AnUnreadableBitmapLeavesTheRecordsToJudgeAndEachCarriesTheNote) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    const std::string folder = testsupport::FreshFolderForThisTest(),
                      image = folder + "/nobitmap.img";
    std::filesystem::copy_file(fixtures::PathOf(v.image), image);
    {
        NtOpened o;
        ASSERT_TRUE(NtOpenImage(o.drive, image));
        const uint64_t at = o.drive.NtMftCluster() * uint64_t(o.drive.BytesPerCluster) +
                            6 * uint64_t(o.drive.MftRecordSize);
        auto bytes = testsupport::ReadBytes(image);
        ASSERT_EQ(std::memcmp(bytes.data() + at, "FILE", 4), 0);
        ASSERT_EQ(layout::Le32(bytes.data() + at + 0x2C), 6u);
        std::memset(bytes.data() + at, 0, 4);
        testsupport::WriteBytes(image, bytes);
    }
    const auto manifest = fixtures::Manifest(v.name);
    NtOpened opened;
    ASSERT_TRUE(NtOpenImage(opened.drive, image));
    NtStatus();
    NtRec().reported.clear();
    for (const auto& d : fixtures::ClustersInUse(v.name)) {
        SCOPED_TRACE(d.path);
        const auto e = fixtures::Find(manifest, d.path);
        const Written w = Recover(opened.drive, RecordOf(d.inode), folder, false, e ? e->size : 0);
        EXPECT_EQ(w.outcome.TakenClusters, 0u);
        EXPECT_EQ(w.outcome.Rewritten.clusters, d.inUse);
        if (d.inUse) EXPECT_EQ(w.outcome.Rewritten.first, d.firstByte);
        if (d.clusters != 0 && d.inUse == d.clusters) {
            EXPECT_EQ(w.result, 0u);
            EXPECT_FALSE(w.bytes.has_value());
            continue;
        }
        ASSERT_TRUE(e && e->Content());
        ASSERT_EQ(w.result, 1u);
        EXPECT_EQ(w.bytes, e->Content());
        // A resident file has no cluster to judge.
        EXPECT_EQ(w.outcome.Noted(VolumeNote::BitmapUnreadable), d.clusters != 0);
        EXPECT_FALSE(w.outcome.Noted(VolumeNote::ClaimsUnknown));
        EXPECT_EQ(w.outcome.Whole(), d.clusters == 0);
    }
    EXPECT_EQ(opened.drive.NtBitmapState, VZ_Drive::NtBitmapUnreadable);
    EXPECT_EQ(VolumeLines(NtRec().reported), 0u) << ::testing::PrintToString(NtRec().reported);
}

// Without $MFT's runs (a volume whose $MFT was not loaded, as a scan reads
// one) no record's claims can be gathered: they are not asked for again,
// none judges a file, and the disk layer says nothing of it itself.
TEST(TakenClusters, ClaimsThatCannotBeGatheredAreNotGatheredAgain) {
    const fixtures::Volume v = Taken();
    ASSERT_FALSE(v.name.empty());
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v));
    NtStatus();
    NtRec().reported.clear();
    NtReleaseMftState(drive);
    EXPECT_EQ(NtClusterClaimsOf(drive), nullptr);
    EXPECT_TRUE(NtClusterClaimsUnknown(drive));
    EXPECT_EQ(NtClusterClaimsOf(drive), nullptr);
    EXPECT_EQ(drive.NtClaimsState, VZ_Drive::NtClaimsUnknown);
    EXPECT_EQ(VolumeLines(NtRec().reported), 0u) << ::testing::PrintToString(NtRec().reported);
}

}  // namespace
