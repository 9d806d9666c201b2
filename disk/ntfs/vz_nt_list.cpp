// Listing one folder of an NTFS folder tree into the main window's tree and
// file list, and recovering one file to a target folder or into memory.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/tavro/text/filetype.h"
#include "disk/fat/file_type_text.h"
#include "disk/ntfs/nt_file_name.h"
#include "disk/ntfs/nt_folder_index.h"
#include "disk/ntfs/nt_mft_read.h"
#include "disk/ntfs/nt_record_damage.h"
#include "disk/ntfs/nt_tree_builder.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/vz_nt_extract_internal.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/disk_text.h"
#include "disk/source/pump.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/target_name.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/win32.h"

using namespace ntfs;

namespace {

const char kBadDate[] = "00.00.000?";

std::string DateTextOf(uint64_t fileTime) {
    FILETIME utc{uint32_t(fileTime), uint32_t(fileTime >> 32)}, local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return kBadDate;
    try {
        const vcl::TDateTime value =
            vcl::EncodeDate(st.wYear, st.wMonth, st.wDay) +
            vcl::EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
        return vcl::DateTimeToStr(value).c_str();
    } catch (...) {
        return kBadDate;
    }
}

// Files of one folder are often written within the same second: the text of
// the last time asked for is kept. The text shows whole seconds, and leaves
// the time out only when there is no time of day at all.
class DateTexts {
public:
    const std::string& Of(uint64_t fileTime) {
        const uint64_t key = (fileTime / 10000000u) * 2 + (fileTime % 10000000u < 10000u);
        if (!valid_ || key != key_) {
            text_ = DateTextOf(fileTime);
            key_ = key;
            valid_ = true;
        }
        return text_;
    }

private:
    bool valid_ = false;
    uint64_t key_ = 0;
    std::string text_;
};

// Size of the unnamed $DATA of a record, -1 when it cannot be told.
int64_t DataSize(VZ_Drive& drive, uint8_t* record) {
    if (!layout::MftRecordIsValid(record, size_t(drive.MftRecordSize))) return -1;
    NtAttrSearch search;
    drive.NtFindAttributes(record, layout::kAttrData, &search, nullptr);
    if (!drive.NtSelectAttribute(&search, layout::kAttrData)) return -1;
    return drive.NtAllocAndExtractAttribute(record, layout::kAttrData, &search, OA_GET_DATA_SIZE,
                                            nullptr);
}

// What in the unnamed $DATA of a whole record keeps its size from being
// told: sizes below 0, which no file has, or more $DATA attributes than the
// search takes. None for anything else.
NtFault DataSizesFault(VZ_Drive& drive, uint8_t* record) {
    NtAttrSearch search;
    drive.NtFindAttributes(record, layout::kAttrData, &search, nullptr);
    NtFault fault = NtDataSearchFault(search);
    if (fault || !drive.NtSelectAttribute(&search, layout::kAttrData)) return fault;
    const uint8_t* attr = search.chosen;
    NtAttrSizes sizes;
    if (attr != kNtChosenInList && attr[kAttrNonResident])
        sizes.Read(attr, search.chosenSize, &fault);
    return fault;
}

// The type text of a name, asked once per extension and listing: the
// process-wide answer behind it takes a lock, and the files of one folder
// are mostly of a few types.
class TypeNames {
public:
    const std::string& Of(const std::string& name) {
        std::string key = ExtractExtension(name);
        if (last_ && last_->first == key) return last_->second;
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(std::move(key), FileTypeText(name)).first;
        last_ = &*it;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> cache_;
    const std::pair<const std::string, std::string>* last_ = nullptr;
};

struct Child {
    std::string name;
    // Texts of the listing's DateTexts, valid until the next child is read.
    const char* dates[3] = {"", "", ""};
    bool folder = false;
    bool deleted = false;
};

// Reads what a row needs from a record, under its name number `which`;
// false when it has no such readable name (an extension record, met through
// a damaged parent reference, has none of its own).
bool ReadChild(VZ_Drive& drive, uint8_t* record, uint32_t number, uint32_t which, Child& out,
               DateTexts (&dates)[3]) {
    char name[kNtEngineNameSize];
    NtFileNameValue value;
    if (NtIsExtensionRecord(record, size_t(drive.MftRecordSize)) ||
        !NtFindFileName(drive, record, number, value, name, sizeof name, which))
        return false;
    // The first column shows the record's change time, as the rows of the
    // record search do; then the modification and the access time.
    out.dates[0] = dates[0].Of(value.Time(kFnMftChanged)).c_str();
    out.dates[1] = dates[1].Of(value.Time(kFnModified)).c_str();
    out.dates[2] = dates[2].Of(value.Time(kFnAccessed)).c_str();
    out.name = name;
    const uint16_t flags = Le16(record + kRecFlags);
    out.folder = flags & layout::kMftDirectory;
    out.deleted = !(flags & layout::kMftInUse);
    return true;
}

// Gaps of up to this many records between children are read through: one
// read of a few records more costs less than a read of its own.
constexpr uint32_t kReadThrough = 16;

// The last record worth reading together with a child's: the numbers of the
// children after it while they climb in small steps.
uint32_t ReadAhead(const TNodeTree& tree, const TNodeTreeNode* child, uint32_t room) {
    const uint32_t first = child->RecordNumber;
    uint32_t last = first;
    for (const TNodeTreeNode* s = NtTreeNodeAt(tree, child->NextSibling); s;
         s = NtTreeNodeAt(tree, s->NextSibling)) {
        const uint32_t r = s->RecordNumber;
        if (r == NT_LOST_FILES_RECORD) continue;
        if (r <= last || r - last > kReadThrough || r - first >= room) break;
        last = r;
    }
    return last;
}

class FolderListing {
    // Where a row's name comes from: its record, its folder's index, or its number.
    enum class Named { Own, Index, Number };

public:
    FolderListing(VZ_Drive& drive, ThreadStatus* status, const TNodeTreeNode* folder)
        : d_(drive),
          status_(status),
          folder_(folder),
          room_(std::max(1u, std::min(uint32_t(drive.NtListingTotal),
                                      NtRecordsPerPiece(size_t(drive.MftRecordSize))))),
          reader_(drive, room_) {}

    void Run() {
        const TNodeTree& tree = d_.NtTree;
        for (const TNodeTreeNode* c = NtTreeNodeAt(tree, folder_->FirstChild); c && !d_.Cancel;
             c = NtTreeNodeAt(tree, c->NextSibling), ++d_.NtListingPosition) {
            if (c->RecordNumber == NT_LOST_FILES_RECORD) {
                ListLostFiles(c);
                continue;
            }
            const uint32_t n = c->RecordNumber;
            if (ListChild(c, reader_.Get(n, reader_.Holds(n) ? n : ReadAhead(tree, c, room_))))
                PumpApplicationMessages(status_->Application);
        }
    }

private:
    void ListLostFiles(const TNodeTreeNode* c) {
        vcl::TTreeNode* node = status_->AddFolderTreeNode
                                   ? status_->AddFolderTreeNode(status_->CurrentNode, "|LF",
                                                                NT_LOST_FILES_RECORD, 0, Ref(c), 0)
                                   : nullptr;
        if (status_->AddFolderRow)
            status_->AddFolderRow("|LF", "", "", "", reinterpret_cast<uintptr_t>(node), 0, -1);
    }

    // One row, and a tree node for a folder; false when the child is passed
    // over. A file is never a folder: the tree hangs nothing under a record
    // that reads as a file.
    bool ListChild(const TNodeTreeNode* c, uint8_t* record) {
        Child child;
        const uint32_t n = c->RecordNumber;
        const uint32_t which = NtTreeNameIndex(d_.NtTree, c);
        const size_t R = size_t(d_.MftRecordSize);
        // A record that cannot be prepared still tells in its header what it was.
        const uint8_t* raw = record ? record : reader_.Raw(n);
        const uint8_t* header = raw && Le32(raw) == layout::kMftSignature ? raw : nullptr;
        Named named = Named::Own;
        // A name its record would give through its damaged attribute list
        // is one its folder's index gives; its line is its list's.
        const bool read = which & kNtNameFromIndex
                              ? FromIndex(c, header, which & ~kNtNameFromIndex, child)
                              : record && ReadChild(d_, record, n, which, child, dates_);
        if (!read) {
            named = Named::Index;
            // A folder that has lost its name is shown by its number; a file
            // goes by the name its folder gives it.
            if (c->FirstChild || !FromIndex(c, header, which, child)) {
                named = Named::Number;
                if (!Unnamed(c, header, R, child)) return false;
            }
        }
        int64_t size = 0;
        if (!child.folder) {
            size = record ? DataSize(d_, record) : -1;
            const NtFault what =
                size < 0 || named != Named::Own ? Diagnose(n, raw, header, record) : NtFault{};
            // A file that is not damaged and has no data (a record of the
            // file system's own) has no row; a damaged one keeps its row, with
            // the size its folder's index or its name gives. A record whose
            // attribute list was left out has lost what the list led to.
            const bool damaged = named != Named::Own || what || (size < 0 && NtListLeftOut(d_, n));
            if (size < 0 && (!damaged || c->FirstChild)) {
                // A file whose size cannot be told still leads to what lies below it.
                if (!c->FirstChild) return false;
                child.folder = true;
            } else if (damaged) {
                const bool noData = size < 0;
                if (noData) size = int64_t(SizeFromNames(c, header, record, which));
                NtNoteDamagedFile(d_, n, KindOf(named, noData), what,
                                  named == Named::Own ? std::string() : child.name);
            }
        }
        vcl::TTreeNode* node = nullptr;
        if (child.folder && status_->AddFolderTreeNode)
            node = status_->AddFolderTreeNode(status_->CurrentNode, child.name.c_str(),
                                              folder_->RecordNumber, 0, Ref(c), child.deleted);
        if (child.folder) {
            if (status_->AddFolderRow)
                status_->AddFolderRow(child.name.c_str(), child.dates[0], child.dates[1],
                                      child.dates[2], reinterpret_cast<uintptr_t>(node),
                                      child.deleted, -1);
        } else if (status_->AddFileRow) {
            const std::string& type = types_.Of(child.name);
            status_->AddFileRow(child.name.c_str(), uint64_t(size), type.c_str(), child.dates[0],
                                child.dates[1], child.dates[2], c->RecordNumber, child.deleted);
        }
        return true;
    }

    static NtDamageKind KindOf(Named named, bool noData) {
        switch (named) {
            case Named::Own:
                return NtDamageKind::NoData;
            case Named::Index:
                return noData ? NtDamageKind::NameFromIndexNoData : NtDamageKind::NameFromIndex;
            case Named::Number:
                break;
        }
        return noData ? NtDamageKind::ByNumberNoData : NtDamageKind::ByNumber;
    }

    // What is wrong with damaged record n (`header`: as prepared, else as
    // the disk holds it when it could not be prepared; none when it does not
    // begin with "FILE", as `raw` then does): its first bytes, its header or
    // an attribute, else its data's sizes, which leave the file no size.
    NtFault Diagnose(uint32_t n, const uint8_t* raw, const uint8_t* header, uint8_t* record) const {
        const size_t R = size_t(d_.MftRecordSize);
        if (!header) {
            if (!raw) return NtFault{};
            return NtRecordUnreadable(d_, n) ? MakeNtFault(NtFaultKind::Unreadable)
                                             : MakeNtFault(NtFaultKind::Signature, Le32(raw));
        }
        const NtFault fault = MakeNtRecordFault(layout::DiagnoseMftRecord(header, R), R);
        return fault || !record ? fault : DataSizesFault(d_, record);
    }

    // The $FILE_NAME value the listed folder's index holds for name `which`
    // of a child; NULL when the index does not name it (or cannot be read).
    const uint8_t* Indexed(const TNodeTreeNode* c, const uint8_t* header, uint32_t which) {
        if (!indexRead_) {
            indexRead_ = true;
            // Reading the index moves the record window, never the reader's buffer.
            index_.Read(d_, folder_->RecordNumber);
        }
        const auto names =
            index_.NamesOf(c->RecordNumber, NtRecordSequence(header, size_t(d_.MftRecordSize)));
        return which < names.size() ? names[which] : nullptr;
    }

    // The name the listed folder's index gives a file whose record no longer
    // gives its own, filled into out; false when it gives none.
    bool FromIndex(const TNodeTreeNode* c, const uint8_t* header, uint32_t which, Child& out) {
        const uint8_t* value = Indexed(c, header, which);
        if (!value) return false;
        char name[kNtNameBufferSize];
        NtUtf16ToUtf8(value + layout::kFileNameNameOffset, value[kFnNameLength], name, sizeof name);
        out = Child{};
        out.name = name;
        out.dates[0] = dates_[0].Of(Le64(value + kFnMftChanged)).c_str();
        out.dates[1] = dates_[1].Of(Le64(value + kFnModified)).c_str();
        out.dates[2] = dates_[2].Of(Le64(value + kFnAccessed)).c_str();
        const uint16_t flags = header ? Le16(header + kRecFlags) : layout::kMftInUse;
        out.folder = flags & layout::kMftDirectory;
        out.deleted = !(flags & layout::kMftInUse);
        return true;
    }

    // The size of a damaged file whose data cannot be found, as a copy of its
    // name gives it: its folder's index, kept up to date with the file (the
    // record's own name may keep the size it had when it was made), else the
    // record's own name; 0 when neither is there.
    uint64_t SizeFromNames(const TNodeTreeNode* c, const uint8_t* header, uint8_t* record,
                           uint32_t which) {
        // Any of its names here: each copies the same file's size.
        if (const uint8_t* indexed = Indexed(c, header, 0)) return Le64(indexed + kFnDataSize);
        NtFileNameValue own;
        if (record && NtFindFileName(d_, record, c->RecordNumber, own, nullptr, 0, which))
            return Le64(own.bytes + kFnDataSize);
        return 0;
    }

    // A record that cannot be read or tells no name is shown by its number:
    // when files lie below it, so that they stay reachable and recoverable;
    // and when it is a file (the tree holds one only when the record tells
    // it had a name, or is damaged), so that its data is.
    static bool Unnamed(const TNodeTreeNode* c, const uint8_t* record, size_t size, Child& out) {
        const bool file = record && !(Le16(record + kRecFlags) & layout::kMftDirectory) &&
                          !NtIsExtensionRecord(record, size);
        if (!c->FirstChild && !file) return false;
        out = Child{};
        out.name = "[record " + std::to_string(c->RecordNumber) + "]";
        const uint16_t flags =
            record ? Le16(record + kRecFlags) : layout::kMftDirectory | layout::kMftInUse;
        out.folder = !record || (flags & layout::kMftDirectory);
        out.deleted = !(flags & layout::kMftInUse);
        return true;
    }

    static uintptr_t Ref(const TNodeTreeNode* c) { return reinterpret_cast<uintptr_t>(c); }

    VZ_Drive& d_;
    ThreadStatus* status_;
    const TNodeTreeNode* folder_;
    uint32_t room_;
    NtRecordReader reader_;
    TypeNames types_;
    DateTexts dates_[3];
    // The listed folder's index, read when a child's record no longer gives its name.
    NtFolderIndex index_;
    bool indexRead_ = false;
};

// The folder to list: the root folder, stored in the node's record, or the
// folder the record names.
const TNodeTreeNode* FolderToList(VZ_Drive& drive, ThreadStatus* status, bool rootFlag) {
    const TNodeTree& tree = drive.NtTree;
    if (!rootFlag) {
        if (!status->CurrentNodeData) return nullptr;
        const auto* folder =
            reinterpret_cast<const TNodeTreeNode*>(status->CurrentNodeData->NodeIndex);
        // The reference comes from a drive-tree record: it must be a node of
        // this tree.
        return NtTreeOwns(tree, folder) ? folder : nullptr;
    }
    if (!tree.Root || !tree.Root->FirstChild) {
        const std::string text = DiskText(
            28, "Standard scan: No deleted files found. You need to use another types of scan");
        StatusLogWarning(status, text.c_str());
        return nullptr;
    }
    // The root folder is record 5; the first child is taken when no chain
    // reached it.
    const TNodeTreeNode* folder = NtTreeNodeAt(tree, tree.Root->FirstChild);
    for (const TNodeTreeNode* c = folder; c; c = NtTreeNodeAt(tree, c->NextSibling))
        if (c->RecordNumber == layout::kMftRootFolderRecord) folder = c;
    if (status->CurrentNodeData)
        status->CurrentNodeData->NodeIndex = reinterpret_cast<intptr_t>(folder);
    return folder;
}

void ListFolder(VZ_Drive& drive, ThreadStatus* status, bool rootFlag) {
    const TNodeTreeNode* folder = FolderToList(drive, status, rootFlag);
    if (!folder) return;
    uint32_t total = 0;
    for (const TNodeTreeNode* c = NtTreeNodeAt(drive.NtTree, folder->FirstChild); c;
         c = NtTreeNodeAt(drive.NtTree, c->NextSibling))
        ++total;
    drive.NtListingTotal = total;
    drive.NtListingPosition = 0;
    status->AbortByte = &drive.Cancel;
    status->ProgressTotal = &drive.NtListingTotal;
    status->ProgressPosition = &drive.NtListingPosition;
    status->ProgressPublished = 1;
    FolderListing(drive, status, folder).Run();
}

// Why the record a file is recovered from gives none of its data: the copy
// the recovery holds, else the record read again as it lies on the volume
// (the record window hands out only records that check out), judged by the
// record's diagnosis as the listing judges it.
NtFault RecordFault(VZ_Drive& drive, const NtRecoverRequest& request, uint64_t position,
                    uint8_t* held) {
    const size_t R = size_t(drive.MftRecordSize);
    if (held) return NtRecordDataFault(held, R);
    // A number past the end of $MFT names no record at all: nothing of it
    // can be read, and the user is told so, not that sectors failed.
    if (!request.byPosition && request.recordNumber >= drive.NtRecordCount)
        return MakeNtFault(NtFaultKind::PastMftEnd, int64_t(uint32_t(drive.NtRecordCount)));
    std::vector<uint8_t> raw(R);
    const bool read =
        request.byPosition
            ? NtReadVolumeQuiet(drive, position, raw.data(), R)
            : NtReadMftStream(drive, uint64_t(request.recordNumber) * R, raw.data(), R, true);
    if (!read) return MakeNtFault(NtFaultKind::Unreadable);
    // A record marked "BAAD" that checks out is read as any other.
    layout::MftTakeBadMark(raw.data(), R);
    return NtRecordDataFault(raw.data(), R);
}

}  // namespace

void VZ_Drive::NtListFolder(ThreadStatus* status, bool rootFlag) {
    Cancel.Clear();
    if (!status) return;
    try {
        ListFolder(*this, status, rootFlag);
    } catch (const std::bad_alloc&) {
        // The rows added so far stay; the user learns why the rest is missing.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(this);
    }
    NtReportMarkedRecords(*this, status);
}

uintptr_t VZ_Drive::NtRecoverFile(NtRecoverRequest* request) {
    Cancel.Clear();
    if (!request || MftRecordSize <= 0) return 0;
    const size_t R = size_t(MftRecordSize);
    HANDLE file = nullptr;
    std::string path;
    if (!request->intoMemory) {
        // The name comes from the disk: cleaned, it stays inside the folder.
        path = JoinTargetPath(request->destinationFolder ? request->destinationFolder : "",
                              request->fileName ? request->fileName : "");
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, SecurityAttributesPtr,
                           CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE || !file) {
            ReportSystemError(this);
            return 0;
        }
    }
    // A private copy: the extraction may move the record window.
    std::vector<uint8_t> record(R + uint64_t(BytesPerSector > 0 ? BytesPerSector : 512));
    bool have = false;
    // The record is read at its exact byte position; nothing is cut from
    // its data.
    const uint64_t position =
        request->rawPosition + uint64_t(request->delta > 0 ? request->delta : 0);
    // Where the file's record is, for its line.
    NtRecordOutcome* nt = request->outcome ? &request->outcome->Ntfs : nullptr;
    if (nt) {
        nt->record = request->byPosition ? NtRecordOutcome::kNoNumber : request->recordNumber;
        nt->position = position;
    }
    if (!request->byPosition) {
        const uint8_t* r = NtGetMftRecord(request->recordNumber);
        if (r) {
            std::memcpy(record.data(), r, R);
            have = true;
            if (nt) nt->Torn(request->recordNumber, NtTornStride(*this, request->recordNumber));
        }
    } else {
        NtRecordLocator where{position, 1};
        have = NtReadRecordAt(&where, record.data());
        // A found record is named by where it was found, as its row is: the
        // number it gives itself is that of the record it was once, which
        // $MFT may hold whole beside this copy.
        if (have && nt) nt->Torn(NtRecordOutcome::kNoNumber, where.tornStride);
    }
    int64_t result = -1;
    bool found = false;
    VZ_ExtractParams params;
    if (have && layout::MftRecordIsValid(record.data(), R)) {
        // A field the read does not need, wrong where all it needs agrees,
        // is passed over, and named on the file's line.
        if (nt)
            nt->Spare(MakeNtSparedFault(
                layout::DiagnoseMftRecordFor(record.data(), R, layout::kAttrData), R));
        params.delta = 0;
        params.lowestVcnFilter = -1;
        params.outputFile = file;
        params.bufferSize = request->bufferSize;
        params.outcome = request->outcome;
        // A live file holds its clusters; a deleted one's may be others' now,
        // or have been written again since. A record a scan found is known
        // by the number it gives itself.
        params.recovered = true;
        params.deletedFile = !(Le16(record.data() + kRecFlags) & layout::kMftInUse);
        params.record =
            request->byPosition ? NtRecordOwnNumber(record.data(), R) : request->recordNumber;
        NtAttrSearch search;
        NtFindAttributes(record.data(), layout::kAttrData, &search, &params);
        found = NtSelectAttribute(&search, layout::kAttrData);
        if (found)
            result =
                NtAllocAndExtractAttribute(record.data(), layout::kAttrData, &search, 0, &params);
    }
    // A file that failed without a word from its extraction (its data not
    // found, or a resident value outside its attribute) is judged by its
    // record; a record found whole leaves the failure to what reported it.
    if (result == -1 && nt && !nt->fault && !Cancel && !params.overwritten)
        nt->Fail(RecordFault(*this, *request, position, have ? record.data() : nullptr));
    if (file) CloseHandle(file);
    // Another file's data is no copy of this one: nothing of it stays.
    if (file && params.overwritten) DeleteFileA(path.c_str());
    NtReportMarkedRecords(*this, request->status);
    return result == -1 ? 0 : uintptr_t(result);
}
