// The folder trees of an NTFS volume, rebuilt from the parent references of
// the file records: one of deleted files and one of all files, each with
// "Lost files" for the deleted files whose folder is gone and for what names
// a file as its folder.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_file_name.h"
#include "disk/ntfs/nt_folder_index.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/nt_record_damage.h"
#include "disk/ntfs/nt_tree_builder.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/source/disk_text.h"
#include "disk/source/pump.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "platform/win32/win32.h"

using namespace ntfs;

namespace {

constexpr uint32_t kLost = NT_LOST_FILES_RECORD;
constexpr uint32_t kRoot = layout::kMftRootFolderRecord;
constexpr uint32_t kNoName = 0xFFFFFFFFu;
// A parent whose sequence number is not compared: a number past the MFT,
// taken for the root folder, a reference that carries no number, or a
// folder whose index names the file now.
constexpr uint32_t kAnySequence = 0x10000u;
// Messages are served every this many records: often enough for a cancel to
// arrive at once, rarely enough not to slow a large volume down.
constexpr uint32_t kPumpEvery = 64;

// What the build knows of one record, a byte per record. Records are read
// once, in order; one asked for ahead of the walk is read through the record
// window and read again, the same, when the walk gets there.
enum : uint8_t {
    kDescribed = 0x01,
    kReadable = 0x02,     // passed the record checks
    kFolder = 0x04,       // the directory bit
    kFlagsZero = 0x08,    // neither in use nor a directory
    kPlaced = 0x10,       // placed in the tree as a file
    kParentKnown = 0x20,  // the climb went through it: its parent is its name's
    kParentLost = 0x40,   // ... or its chain ends in "Lost files"; both: in the root folder
    kInUse = 0x80,
};

template <typename T>
using Table = std::unique_ptr<T[], decltype(&std::free)>;

template <typename T>
Table<T> NewTable(uint32_t n) {
    // Zeroed pages cost no memory until written.
    return Table<T>(static_cast<T*>(std::calloc(n ? n : 1, sizeof(T))), &std::free);
}

// The UTF-16 name of a $FILE_NAME value (its length checked by whoever gave
// it), to tell two copies of one name.
std::string NameBytes(const uint8_t* value) {
    const auto* name = reinterpret_cast<const char*>(value + layout::kFileNameNameOffset);
    return std::string(name, size_t(value[kFnNameLength]) * 2);
}

// The chain of ancestors of one record, nearest first, bounded and free of
// repeats (a repeat is a cycle in the parent references).
class Chain {
public:
    bool Full() const { return n_ == kNtChainRoom; }
    bool Has(uint32_t v) const { return std::find(v_, v_ + n_, v) != v_ + n_; }
    bool Push(uint32_t v) {
        if (Full() || Has(v)) return false;
        v_[n_++] = v;
        return true;
    }
    uint32_t Last() const { return v_[n_ - 1]; }
    size_t Size() const { return n_; }
    uint32_t operator[](size_t i) const { return v_[i]; }
    // A chain cut short by damage ends in "Lost files" under the root
    // folder (deleted tree) or hangs straight in the root folder.
    void EndBroken(bool lostFiles) {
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
    TreeBuild(VZ_Drive& drive, bool deletedOnly)
        : d_(drive),
          deletedOnly_(deletedOnly),
          N_(drive.NtRecordCount),
          R_(size_t(drive.MftRecordSize)),
          state_(NewTable<uint8_t>(N_)),
          parent_(NewTable<uint32_t>(N_)),
          parentSequence_(NewTable<uint32_t>(N_)),
          sequence_(NewTable<uint16_t>(N_)) {}

    bool Run(ThreadStatus* status) {
        d_.Cancel.Clear();
        // Folders can be reached along more than one chain (a folder under
        // its parent and under "Lost files"), so the pool has room to spare.
        const uint64_t room = std::min<uint64_t>(uint64_t(N_) * 2 + 2, 0xFFFFFFF0u);
        if (!state_ || !parent_ || !parentSequence_ || !sequence_ ||
            !builder_.Start(d_.NtTree, uint32_t(room)))
            return false;
        scratch_.resize(R_);
        if (status) {
            status->AbortByte = &d_.Cancel;
            status->ProgressTotal = &d_.NtRecordCount;
            status->ProgressPosition = &d_.NtTreeIndex;
            status->ProgressPublished = 1;
        }
        // A buffer of its own: the build comes once per source, and leaves
        // its buffer to the listings.
        NtRecordReader reader(d_, std::min(N_, NtRecordsPerPiece(R_)), false);
        for (uint32_t i = 0; i < N_ && !d_.Cancel; ++i) {
            d_.NtTreeIndex = i;
            if (status && i % kPumpEvery == 0) PumpApplicationMessages(status->Application);
            uint8_t* rec = reader.Get(i, N_ - 1);
            Describe(i, rec, true);
            TakeRecord(i, rec, reader.Raw(i));
        }
        PlaceDamaged(status);
        return true;
    }

private:
    // The flags and the name's parent of a record (NULL: unreadable). An
    // extension record is no file: it is never placed and ends a climb. With
    // `taking`, for a file this tree takes, the parents of all its names go
    // to names_ (a file with hard links has a name in each of its folders);
    // one whose names cannot be read, but whose record tells it had one, is
    // marked nameless_, with the parent that its damaged name still gives.
    // A record a climb reads by number comes with the parent its name gave
    // (`named`: UINT64_MAX when it has none that can be read).
    void Describe(uint32_t n, uint8_t* rec, bool taking = false, const uint64_t* named = nullptr) {
        uint8_t s = uint8_t((state_[n] & (kPlaced | kParentKnown | kParentLost)) | kDescribed);
        parent_[n] = kNoName;
        parentSequence_[n] = kAnySequence;
        if (taking) {
            names_.clear();
            nameless_ = false;
            allNames_ = true;
        }
        if (rec) {
            const uint16_t flags = Le16(rec + kRecFlags);
            s |= kReadable;
            if (flags & layout::kMftDirectory) s |= kFolder;
            if (flags & layout::kMftInUse) s |= kInUse;
            if (flags == 0) s |= kFlagsZero;
            sequence_[n] = NtRecordSequence(rec, R_);
            if (!NtIsExtensionRecord(rec, R_)) {
                if (taking && Takes(s)) {
                    allNames_ = NtFileNameParents(d_, rec, n, names_);
                    uint64_t traced = UINT64_MAX;
                    if (!names_.empty())
                        SetParent(n, names_[0]);
                    else if ((nameless_ = NtHasNameTrace(rec, R_, traced)) && traced != UINT64_MAX)
                        SetParent(n, traced);
                } else if (named) {
                    if (*named != UINT64_MAX) SetParent(n, *named);
                } else {
                    NtFileNameValue name;
                    if (NtFindFileName(d_, rec, n, name, nullptr, 0)) SetParent(n, name.Parent());
                }
            }
        }
        state_[n] = s;
    }
    // Whether this tree takes a record of these flags as a file.
    bool Takes(uint8_t s) const {
        return (s & kReadable) && (deletedOnly_ ? (s & kFlagsZero) != 0 : !(s & kFolder));
    }
    // The record a parent reference names, by all 48 bits of its number: a
    // number past the MFT stands for the root folder.
    uint32_t Mapped(uint64_t reference) const {
        const uint64_t number = reference & layout::kMftRecordNumberMask;
        return number < N_ ? uint32_t(number) : kRoot;
    }
    // The sequence number the record had when the reference was written.
    // NTFS keeps 0 for a reference that carries none: it names the record
    // whatever its number.
    uint32_t SequenceNamed(uint64_t reference) const {
        const uint32_t sequence = uint32_t(reference >> 48);
        return (reference & layout::kMftRecordNumberMask) < N_ && sequence != 0 ? sequence
                                                                                : kAnySequence;
    }
    void SetParent(uint32_t n, uint64_t reference) {
        parent_[n] = Mapped(reference);
        parentSequence_[n] = SequenceNamed(reference);
    }
    uint8_t Info(uint32_t n) {
        if (!(state_[n] & kDescribed)) {
            // Ahead of the walk (a folder a climb meets): its $FILE_NAME by
            // number through the record window, then the record beside it,
            // on a copy. One whose own $FILE_NAME is missing or not resident
            // is searched the long way: its names may lie in extension
            // records that its attribute list names (which moves the window).
            const uintptr_t name = d_.NtGetRecordAttribute(n, layout::kAttrFileName);
            uint64_t parent = UINT64_MAX;
            if (name != kNtNotFileRecord && name > kNtAttrNotFound)
                parent = Le64(reinterpret_cast<const uint8_t*>(name) + kFnParentRef);
            const uint8_t* r = d_.NtGetMftRecord(n);
            if (r) std::copy(r, r + R_, scratch_.begin());
            const bool searched = name == kNtAttrNotFound || name == kNtAttrNonResident;
            Describe(n, r ? scratch_.data() : nullptr, false, searched ? nullptr : &parent);
        }
        return state_[n];
    }
    bool IsFolder(uint32_t n) { return (Info(n) & (kReadable | kFolder)) == (kReadable | kFolder); }

    // Whether record p still holds the folder that a name of a record below
    // it (`deleted` or not) names with sequence number `sequence`. Only a
    // folder holds anything: a file is never shown as one. A deleted record's
    // folder must be the one its name names: that sequence number, or one
    // more while the folder lies freed and unused (NTFS raises the number
    // when it frees a record, after its files were deleted); another number
    // means the record was taken again, by a file or a folder. A record that
    // cannot be read tells neither: a deleted record leaves it, as the tree
    // of deleted files does, and a live one keeps the place its name gives.
    bool Holds(uint32_t p, uint32_t sequence, bool deleted) {
        if (IsFolder(p)) return !deleted || SameFolder(p, sequence);
        return !deleted && !deletedOnly_ && !(Info(p) & kReadable);
    }
    bool SameFolder(uint32_t p, uint32_t sequence) const {
        if (sequence == kAnySequence || sequence_[p] == sequence) return true;
        // The number wraps past 0, which no record is given.
        uint16_t freed = uint16_t(sequence + 1);
        if (freed == 0) freed = 1;
        return !(state_[p] & kInUse) && sequence_[p] == freed;
    }

    // The chain a climb has stored: 0 while unknown, its parent, kLost when it
    // ends in "Lost files", kRoot when it was cut short in the root folder.
    uint32_t Memo(uint32_t n) const {
        switch (state_[n] & (kParentKnown | kParentLost)) {
            case kParentKnown:
                return parent_[n];
            case kParentLost:
                return kLost;
            case kParentKnown | kParentLost:
                return kRoot;
        }
        return 0;
    }
    void SetMemo(uint32_t n, uint8_t how) {
        state_[n] = uint8_t((state_[n] & ~(kParentKnown | kParentLost)) | how);
    }
    // Ends a chain cut short at record n: in "Lost files" when its folder is
    // gone, else (a cycle, a name that cannot be read) as the tree ends it.
    void Cut(Chain& chain, uint32_t n, bool folderGone, bool memo = true) {
        const bool lost = folderGone || deletedOnly_;
        if (memo) SetMemo(n, lost ? kParentLost : kParentKnown | kParentLost);
        chain.EndBroken(lost);
    }

    // Places a file under the folder of each of its names. A file whose
    // record no longer gives its names (they are damaged, or the record is)
    // waits for the walk's end, when its folder's index may name it.
    void TakeRecord(uint32_t i, uint8_t* rec, const uint8_t* raw) {
        if (!rec) {
            // Not even prepared: its header may still tell a damaged file.
            if (raw && TakesDamaged(raw))
                Await(i, raw, kNoName, kAnySequence);
            else if (raw && LostItsHeader(i, raw))
                AwaitHeaderless(i);
            return;
        }
        // An extension record holds attributes of another file: no file of its own.
        if (!Takes(state_[i]) || NtIsExtensionRecord(rec, R_)) return;
        if (names_.empty()) {
            if (nameless_ ||
                layout::DiagnoseMftRecord(rec, R_).fault != layout::MftRecordFault::None)
                Await(i, rec, nameless_ ? parent_[i] : kNoName, parentSequence_[i]);
            return;
        }
        const bool deleted = !(state_[i] & kInUse);
        for (size_t k = 0; k < names_.size(); ++k)
            PlaceUnder(i, Mapped(names_[k]), SequenceNamed(names_[k]), deleted, uint32_t(k));
        // Its attribute list leaves names out: the indexes of its folders
        // still give them (a deleted file's name no index keeps).
        if (!allNames_ && !deletedOnly_ && !deleted) AwaitMoreNames(i, rec);
    }

    // Whether a record that cannot be prepared is a file this tree takes: a
    // base record of "FILE" whose flags say so, and whose damage tells why
    // it cannot be prepared (its update sequence or bytes in use).
    bool TakesDamaged(const uint8_t* raw) const {
        if (Le32(raw) != layout::kMftSignature || NtIsExtensionRecord(raw, R_)) return false;
        const uint16_t flags = Le16(raw + kRecFlags);
        const bool takes = deletedOnly_ ? flags == 0 : !(flags & layout::kMftDirectory);
        return takes && layout::DiagnoseMftRecord(raw, R_).fault != layout::MftRecordFault::None;
    }

    // Whether a record whose header is gone (a torn write zeroed its first
    // sector, or other bytes overwrote it) held a live file or folder: one
    // that $MFT's bitmap marks in use and that begins neither with "FILE"
    // nor with "BAAD" (a marked record has a line of its own), and whose
    // sectors could be read (a bad spot has its own line too). Only the
    // tree of all files takes it: a record in use is no deleted file.
    bool LostItsHeader(uint32_t i, const uint8_t* raw) {
        const uint32_t signature = Le32(raw);
        return !deletedOnly_ && signature != layout::kMftSignature &&
               signature != layout::kMftBadSignature && !NtRecordUnreadable(d_, i) && InUse(i);
    }

    // Whether $MFT's bitmap marks record i in use; false where the bitmap
    // cannot be read. Read when a record first asks: a sound volume seldom
    // does.
    bool InUse(uint32_t i) {
        if (!bitmapAsked_) {
            bitmapAsked_ = true;
            ReadMftBitmap();
        }
        return bitmap_ && i / 8 < bitmapBytes_ && ((bitmap_.get()[i / 8] >> (i % 8)) & 1);
    }

    void ReadMftBitmap() {
        const uint8_t* r = d_.NtGetMftRecord(0);
        if (!r) return;
        // A copy: reading the value moves the record window.
        std::vector<uint8_t> mft(r, r + R_);
        // A bit per record; a damaged size beyond that, and a cluster's
        // slack, is not read.
        const uint64_t cap = uint64_t(N_) / 8 + (uint64_t(1) << 20);
        bitmap_.reset(NtReadSmallValue(d_, mft.data(), R_, layout::kAttrBitmap, cap, bitmapBytes_));
    }

    void AwaitHeaderless(uint32_t i) {
        Damaged d;
        d.record = i;
        d.inUse = true;
        d.headerless = true;
        damaged_.push_back(d);
    }

    void Await(uint32_t i, const uint8_t* header, uint32_t parent, uint32_t parentSequence) {
        Damaged d;
        d.record = i;
        d.sequence = NtRecordSequence(header, R_);
        d.inUse = (Le16(header + kRecFlags) & layout::kMftInUse) != 0;
        d.links = Le16(header + kRecLinkCount);
        d.parent = parent;
        d.parentSequence = parentSequence;
        damaged_.push_back(std::move(d));
    }

    // A file placed by the names its record gives, whose other names only
    // its folders' indexes still give: each one that is none of those.
    void AwaitMoreNames(uint32_t i, uint8_t* rec) {
        Await(i, rec, kNoName, kAnySequence);
        Damaged& d = damaged_.back();
        d.partial = true;
        std::vector<NtFileNameValue> own;
        NtFileNameValues(d_, rec, i, own);
        for (const NtFileNameValue& v : own)
            d.own.emplace_back(v.Parent() & layout::kMftRecordNumberMask, NameBytes(v.bytes));
    }

    // The files whose records no longer give their names: each live one
    // under every folder whose index names it (the folders of its
    // neighbours in $MFT first, which mostly hold it: files made together
    // sit side by side), until the indexes have named it as often as its
    // record counts names; the rest by their number, under the parent a
    // damaged name still gives, else with the lost files (or in the root
    // folder). A file whose record gives some of its names gets the others
    // its folders' indexes give. A record whose header is gone is a file
    // only where an index names it so; one no index names is not listed,
    // and counted in one line.
    void PlaceDamaged(ThreadStatus* status) {
        if (damaged_.empty() || d_.Cancel) return;
        std::unordered_map<uint32_t, size_t> wanted;
        for (size_t k = 0; k < damaged_.size(); ++k)
            if (damaged_[k].inUse && !deletedOnly_) wanted.emplace(damaged_[k].record, k);
        std::vector<uint32_t> order;
        if (!wanted.empty()) {
            for (const auto& [record, at] : wanted)
                for (uint32_t n : {record - 1, record + 1, record - 2, record + 2})
                    if (n < N_ && (state_[n] & kDescribed) && parent_[n] < N_)
                        order.push_back(parent_[n]);
            for (uint32_t n = 0; n < N_; ++n)
                if ((state_[n] & (kReadable | kFolder)) == (kReadable | kFolder))
                    order.push_back(n);
        }
        std::unordered_set<uint32_t> searched;
        size_t done = 0;
        NtFolderIndex index;
        for (size_t k = 0; k < order.size() && done < wanted.size() && !d_.Cancel; ++k) {
            const uint32_t folder = order[k];
            if (!searched.insert(folder).second || !IsFolder(folder)) continue;
            // The progress goes over the folders once more.
            d_.NtTreeIndex = folder;
            if (status && searched.size() % kPumpEvery == 0)
                PumpApplicationMessages(status->Application);
            if (!index.Read(d_, folder)) continue;
            // The entries that name each file here, DOS names too.
            struct Names {
                uint32_t entries = 0;
                bool folder = false;
            };
            std::unordered_map<uint32_t, Names> here;
            for (const layout::IndexEntry& e : index.Entries()) {
                const uint64_t record = e.reference & layout::kMftRecordNumberMask;
                const auto w = record < N_ ? wanted.find(uint32_t(record)) : wanted.end();
                if (w == wanted.end()) continue;
                const Damaged& d = damaged_[w->second];
                if (d.done || (d.sequence && uint16_t(e.reference >> 48) != d.sequence)) continue;
                Names& names = here[uint32_t(record)];
                ++names.entries;
                // Without its header, only the index tells a folder: its
                // files keep the place they have.
                if (d.headerless && (Le32(e.key + kFnFlags) & layout::kFileNameIsFolder))
                    names.folder = true;
            }
            for (const auto& [record, names] : here) {
                Damaged& d = damaged_[wanted[record]];
                if (names.folder) {
                    d.namedFolder = true;
                } else {
                    // As the listing finds them again: the names this index
                    // gives, a DOS name only when there is no other here.
                    const auto given = index.NamesOf(record, d.sequence);
                    for (uint32_t j = 0; j < given.size(); ++j) {
                        if (!d.partial)
                            d.places.emplace_back(folder, j);
                        else if (!d.Gives(folder, given[j]))
                            d.places.emplace_back(folder, kNtNameFromIndex | j);
                    }
                }
                // Without a count of its names (its header gone, or that field
                // 0), the first folder that names it is taken for all.
                d.entries += names.entries;
                if (d.headerless || d.links == 0 || d.entries >= d.links) {
                    d.done = true;
                    ++done;
                }
            }
        }
        uint32_t unnamed = 0, first = 0;
        for (const Damaged& d : damaged_) {
            if (d.partial) {
                for (const auto& [folder, which] : d.places)
                    PlaceUnder(d.record, folder, kAnySequence, false, which);
                if (!d.places.empty())
                    NtNoteNamesFromIndex(d_, d.record, uint32_t(d.places.size()));
                continue;
            }
            if (d.places.empty() && d.headerless) {
                if (!d.namedFolder && unnamed++ == 0) first = d.record;
                continue;
            }
            if (d.places.empty()) {
                PlaceUnder(d.record, d.parent, d.parentSequence, !d.inUse, 0);
                continue;
            }
            for (const auto& [folder, which] : d.places)
                PlaceUnder(d.record, folder, kAnySequence, !d.inUse, which);
        }
        if (unnamed && !d_.Cancel) ReportUnnamed(unnamed, first);
    }

    void ReportUnnamed(uint32_t count, uint32_t first) {
        const std::string line =
            LangFill(DiskText(480,
                              "%1 MFT record(s) marked in use no longer begin with \"FILE\", "
                              "and no folder names a file in them, so they are not listed; the "
                              "first is record %2."),
                     {std::to_string(count), std::to_string(first)});
        ReportError(&d_, line.c_str());
    }

    // Places name `which` of record i under folder p, which the name names
    // with `sequence`.
    void PlaceUnder(uint32_t i, uint32_t p, uint32_t sequence, bool deleted, uint32_t which) {
        Chain chain;
        // The first name's parent is the one a climb through the record
        // (a damaged parent reference of another) goes on with.
        const bool first = which == 0;
        if (p == kNoName || !Holds(p, sequence, deleted)) {
            Cut(chain, i, p != kNoName, first);
        } else {
            if (first) SetMemo(i, kParentKnown);
            chain.Push(p);
            Climb(chain, p);
        }
        Place(chain, i, which);
    }

    // Walks up from a folder through the names of its ancestors, then
    // through the parents already known.
    void Climb(Chain& chain, uint32_t current) {
        if (Memo(current) == 0) {
            while (current > kRoot && !chain.Full()) {
                Info(current);
                const uint32_t q = parent_[current];
                if (q == kNoName) break;
                const bool gone = !Holds(q, parentSequence_[current], !(state_[current] & kInUse));
                if (gone || chain.Has(q)) {
                    Cut(chain, current, gone);
                    return;
                }
                SetMemo(current, kParentKnown);
                chain.Push(q);
                current = q;
                if (Memo(q) != 0) break;
            }
        }
        while (current > kRoot) {
            const uint32_t next = current < N_ ? Memo(current) : 0;
            if (next == 0) break;
            if (next == kLost) {
                chain.EndBroken(true);
                return;
            }
            if (!chain.Push(next)) {  // a cycle, or deeper than the chain holds
                chain.EndBroken(deletedOnly_);
                return;
            }
            current = next;
        }
        // A chain that stops at a folder it could not climb past hangs that
        // folder in the root folder, where the listing shows it.
        if (chain.Last() != kRoot) chain.EndBroken(deletedOnly_ && current > kRoot);
    }

    void Place(const Chain& chain, uint32_t record, uint32_t which) {
        NtTreeBuilder::Folder* folder = builder_.Root();
        for (size_t k = chain.Size(); k-- > 0 && folder;) {
            const uint32_t n = chain[k];
            folder = builder_.FindOrAddChild(folder, n, n < N_ && (state_[n] & kPlaced));
        }
        const uint32_t node = folder ? builder_.AddChild(record, folder) : 0;
        if (!node) return;
        state_[record] |= kPlaced;
        if (!builder_.SetNameIndex(node, which)) throw std::bad_alloc();
    }

    VZ_Drive& d_;
    bool deletedOnly_;
    uint32_t N_;
    size_t R_;
    Table<uint8_t> state_;
    Table<uint32_t> parent_;          // the parent the record's name gives, kNoName without one
    Table<uint32_t> parentSequence_;  // ... and the sequence number it names
    Table<uint16_t> sequence_;        // the record's own sequence number
    std::vector<uint64_t> names_;     // the parents of the names of the record taken
    bool nameless_ = false;           // ... which has lost its names
    bool allNames_ = true;            // ... or some of them, with its attribute list
    std::vector<uint8_t> scratch_;
    NtTreeBuilder builder_;
    // Files whose records no longer give their names, or not all of them,
    // placed at the walk's end.
    struct Damaged {
        uint32_t record = 0;
        uint16_t sequence = 0;
        bool inUse = false;
        uint32_t parent = kNoName;  // the parent a damaged name still gives
        uint32_t parentSequence = kAnySequence;
        uint16_t links = 0;  // its names, as its header counts them
        // The folders that name it, each with the name it stands for there.
        std::vector<std::pair<uint32_t, uint32_t>> places;
        uint32_t entries = 0;  // index entries found naming it
        bool done = false;     // ... as many as it has names
        // Its header is gone: only an index tells what it held.
        bool headerless = false;
        bool namedFolder = false;  // ... which names it as a folder
        // Placed by the names its record gives (folder, UTF-16 name); its
        // folders' indexes give the others.
        bool partial = false;
        std::vector<std::pair<uint64_t, std::string>> own;
        // Whether a name its folder's index gives is one its record gives.
        bool Gives(uint32_t folder, const uint8_t* value) const {
            const std::string name = NameBytes(value);
            for (const auto& [of, ownName] : own)
                if (of == folder && ownName == name) return true;
            return false;
        }
    };
    std::vector<Damaged> damaged_;
    // $MFT's bitmap of records in use, read when first asked for.
    bool bitmapAsked_ = false;
    std::unique_ptr<uint8_t, decltype(&std::free)> bitmap_{nullptr, &std::free};
    uint64_t bitmapBytes_ = 0;
};

bool Build(VZ_Drive& drive, ThreadStatus* status, bool deletedOnly) {
    try {
        return TreeBuild(drive, deletedOnly).Run(status);
    } catch (const std::bad_alloc&) {
        // What was placed stays listable; the user learns why the rest is not.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(&drive);
        return false;
    }
}

}  // namespace

bool VZ_Drive::NtBuildDeletedFilesTree(ThreadStatus* status) {
    const bool built = Build(*this, status, true);
    // The build meets every record: each one marked BAAD is named here.
    NtReportMarkedRecords(*this, status);
    return built;
}

bool VZ_Drive::NtBuildFilesTree(ThreadStatus* status) {
    const bool built = Build(*this, status, false);
    NtReportMarkedRecords(*this, status);
    return built;
}
