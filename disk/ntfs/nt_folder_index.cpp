#include "disk/ntfs/nt_folder_index.h"

#include <cstdlib>
#include <cstring>

#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

namespace {

// INDX blocks are protected in 512-byte strides; NTFS writes them of 4 KiB.
constexpr uint32_t kMinBlockBytes = uint32_t(layout::kMftUsaStride);
constexpr uint32_t kMaxBlockBytes = 64u << 10;

}  // namespace

void NtFolderIndex::Take(const uint8_t* header, size_t size) {
    layout::IndexEntryWalker walker(header, size);
    layout::IndexEntry e;
    while (walker.Next(e))
        if (NtFileNameValueValid(e.key, e.keySize) && e.key[kFnNameLength] != 0)
            entries_.push_back(e);
}

bool NtFolderIndex::Read(VZ_Drive& drive, uint32_t folder) {
    entries_.clear();
    root_.clear();
    blocks_.reset();
    const size_t R = size_t(drive.MftRecordSize > 0 ? drive.MftRecordSize : 0);
    const uint8_t* r = drive.NtGetMftRecord(folder);
    if (!r) return false;
    // A copy: reading the blocks moves the window.
    std::vector<uint8_t> record(r, r + R);
    if (!layout::MftRecordIsValid(record.data(), R) ||
        !(Le16(record.data() + kRecFlags) & layout::kMftDirectory))
        return false;

    // Its root lies in the record, or in an extension record its attribute
    // list names (a folder whose record is full of names of its own).
    uint64_t rootBytes = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> root{
        NtReadSmallValue(drive, record.data(), R, layout::kAttrIndexRoot, R, rootBytes),
        &std::free};
    if (!root) return false;
    root_.assign(root.get(), root.get() + rootBytes);
    uint32_t blockSize = 0;
    const uint8_t* header = nullptr;
    size_t headerSize = 0;
    if (!layout::ParseIndexRoot(root_.data(), root_.size(), blockSize, header, headerSize))
        return false;
    Take(header, headerSize);

    // A folder of a few files keeps them all in its root.
    if (blockSize < kMinBlockBytes || blockSize > kMaxBlockBytes || blockSize % kMinBlockBytes)
        return true;
    uint64_t bytes = 0;
    blocks_ = {NtReadSmallValue(drive, record.data(), R, layout::kAttrIndexAllocation,
                                kNtMaxIndexBytes, bytes),
               &std::free};
    if (!blocks_) return true;
    // Blocks that the bitmap marks free may hold entries of files since
    // moved or gone: only those in use name files. Without a bitmap, every
    // block is taken.
    uint64_t bitmapBytes = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> bitmap{
        NtReadSmallValue(drive, record.data(), R, layout::kAttrBitmap, kNtMaxIndexBytes,
                         bitmapBytes),
        &std::free};
    for (uint64_t i = 0; (i + 1) * blockSize <= bytes; ++i) {
        if (bitmap && (i / 8 >= bitmapBytes || !((bitmap.get()[i / 8] >> (i % 8)) & 1))) continue;
        if (layout::ParseIndexBlock(blocks_.get() + i * blockSize, blockSize, header, headerSize))
            Take(header, headerSize);
    }
    return true;
}

std::vector<const uint8_t*> NtFolderIndex::NamesOf(uint64_t record, uint16_t sequence) const {
    std::vector<const uint8_t*> names;
    const uint8_t* dos = nullptr;
    for (const layout::IndexEntry& e : entries_) {
        if ((e.reference & layout::kMftRecordNumberMask) != record) continue;
        // A record used again for another file carries another sequence number.
        if (sequence && uint16_t(e.reference >> 48) != sequence) continue;
        if (e.key[kFnNamespace] == layout::kFileNameSpaceDos) {
            if (!dos) dos = e.key;
            continue;
        }
        names.push_back(e.key);
    }
    if (names.empty() && dos) names.push_back(dos);
    return names;
}
