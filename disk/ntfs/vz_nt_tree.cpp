// The folder trees of an NTFS volume, rebuilt from the parent references of
// the file records: one of deleted files (with "Lost files" for broken
// chains) and one of all files.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "disk/ntfs/nt_tree_builder.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/source/pump.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

using namespace ntfs;

namespace {

constexpr uint32_t kLost = NT_LOST_FILES_RECORD;
constexpr uint32_t kRoot = kRootFolderRecord;
// Messages are served every this many records: often enough for a cancel to
// arrive at once, rarely enough not to slow a large volume down.
constexpr uint32_t kPumpEvery = 64;

// The chain of ancestors of one record, nearest first, bounded and free of
// repeats (a repeat is a cycle in the parent references).
class Chain {
public:
    bool Full() const { return n_ == kNtChainRoom; }
    bool Has(uint32_t v) const { return std::find(v_, v_ + n_, v) != v_ + n_; }
    bool Push(uint32_t v)
    {
        if (Full() || Has(v)) return false;
        v_[n_++] = v;
        return true;
    }
    uint32_t Last() const { return v_[n_ - 1]; }
    size_t Size() const { return n_; }
    uint32_t operator[](size_t i) const { return v_[i]; }
    // A chain cut short by damage ends in "Lost files" under the root
    // folder (deleted tree) or hangs straight in the root folder.
    void EndBroken(bool lostFiles)
    {
        if (n_ > kNtChainRoom - 2) n_ = kNtChainRoom - 2;
        if (lostFiles) v_[n_++] = kLost;
        v_[n_++] = kRoot;
    }

private:
    uint32_t v_[kNtChainRoom];
    size_t n_ = 0;
};

class TreeBuild {
public:
    TreeBuild(VZ_Drive& drive, bool deletedOnly) : d_(drive), deletedOnly_(deletedOnly) {}

    bool Run(ThreadStatus* status)
    {
        d_.Cancel = 0;
        const uint32_t N = d_.NtRecordCount;
        parent_.assign(N, 0);
        // Folders can be reached along more than one chain (a folder under
        // its parent and under "Lost files"), so the pool has room to spare.
        const uint64_t room = std::min<uint64_t>(uint64_t(N) * 2 + 2, 0xFFFFFFF0u);
        if (!builder_.Start(d_.NtTree, uint32_t(room))) return false;
        if (status) {
            status->AbortByte = &d_.Cancel;
            status->ProgressTotal = &d_.NtRecordCount;
            status->ProgressPosition = &d_.NtTreeIndex;
            status->ProgressPublished = 1;
        }
        for (uint32_t i = 0; i < N && !d_.Cancel; ++i) {
            d_.NtTreeIndex = i;
            if (status && i % kPumpEvery == 0) PumpApplicationMessages(status->Application);
            TakeRecord(i);
        }
        return true;
    }

private:
    // Parent record number of a $FILE_NAME value (all 48 bits); a number past
    // the MFT stands for the root folder.
    uint32_t ParentOf(uintptr_t value) const
    {
        const uint64_t p = Le64(reinterpret_cast<const uint8_t*>(value) + kFnParentRef) & kRecordNumberMask;
        return p < d_.NtRecordCount ? uint32_t(p) : kRoot;
    }
    static bool IsName(uintptr_t v) { return v != kNtNotFileRecord && v > 1; }
    bool IsFolder(uint32_t n)
    {
        const uint8_t* r = d_.NtGetMftRecord(n);
        return r && (Le16(r + kRecFlags) & kRecDirectory);
    }

    void TakeRecord(uint32_t i)
    {
        const uint8_t* rec = d_.NtGetMftRecord(i);
        if (!rec) return;
        const uint16_t flags = Le16(rec + kRecFlags);
        if (deletedOnly_ ? flags != 0 : (flags & kRecDirectory) != 0) return;
        const uintptr_t name = d_.NtGetFileName(const_cast<uint8_t*>(rec), kTypeFileName, nullptr);
        if (!IsName(name)) return;
        const uint32_t p = ParentOf(name);
        Chain chain;
        if (deletedOnly_ && !IsFolder(p)) {
            parent_[i] = kLost;
            chain.EndBroken(true);
        } else {
            parent_[i] = p;
            chain.Push(p);
            Climb(chain, p);
        }
        Place(chain, i);
    }

    // Walks up from a folder through the $FILE_NAMEs of its ancestors, then
    // through the parents already known.
    void Climb(Chain& chain, uint32_t current)
    {
        if (parent_[current] == 0) {
            while (current > kRoot && !chain.Full()) {
                const uintptr_t v = d_.NtGetRecordAttribute(current, kTypeFileName);
                if (!IsName(v)) break;
                const uint32_t q = ParentOf(v);
                if ((deletedOnly_ && !IsFolder(q)) || chain.Has(q)) {
                    parent_[current] = kLost;
                    chain.EndBroken(deletedOnly_);
                    return;
                }
                parent_[current] = q;
                chain.Push(q);
                current = q;
                if (parent_[q] != 0) break;
            }
        }
        while (current > kRoot) {
            const uint32_t next = current < parent_.size() ? parent_[current] : 0;
            if (next == 0) break;
            if (next == kLost) {
                chain.EndBroken(deletedOnly_);
                return;
            }
            if (!chain.Push(next)) { // a cycle, or deeper than the chain holds
                chain.EndBroken(deletedOnly_);
                return;
            }
            current = next;
        }
        // A chain that stops at a folder it could not climb past hangs that
        // folder in the root folder, where the listing shows it.
        if (chain.Last() != kRoot) chain.EndBroken(deletedOnly_ && current > kRoot);
    }

    void Place(const Chain& chain, uint32_t record)
    {
        TNodeTreeNode* node = d_.NtTree.Root;
        for (size_t k = chain.Size(); k-- > 0 && node;) node = builder_.FindOrAddChild(node, chain[k]);
        if (node) builder_.AddChild(record, node);
    }

    VZ_Drive& d_;
    bool deletedOnly_;
    std::vector<uint32_t> parent_;
    NtTreeBuilder builder_;
};

} // namespace

bool VZ_Drive::NtBuildDeletedFilesTree(ThreadStatus* status) { return TreeBuild(*this, true).Run(status); }

bool VZ_Drive::NtBuildFilesTree(ThreadStatus* status) { return TreeBuild(*this, false).Run(status); }
