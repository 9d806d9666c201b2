// Listing one folder of an NTFS folder tree into the main window's tree and
// file list, and recovering one file to a target folder or into memory.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/tavro/text/filetype.h"
#include "disk/ntfs/nt_tree_builder.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/source/disk_text.h"
#include "disk/source/pump.h"
#include "disk/source/target_name.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/win32.h"

using namespace ntfs;

namespace {

const char kBadDate[] = "00.00.000?";

std::string DateTextOf(uint64_t fileTime)
{
    FILETIME utc{uint32_t(fileTime), uint32_t(fileTime >> 32)}, local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return kBadDate;
    try {
        const vcl::TDateTime value =
            vcl::EncodeDate(st.wYear, st.wMonth, st.wDay) + vcl::EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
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
    const std::string& Of(uint64_t fileTime)
    {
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
int64_t DataSize(VZ_Drive& drive, uint8_t* record)
{
    if (!NtRecordIsValid(record, size_t(drive.MftRecordSize))) return -1;
    NtAttrSearch search;
    drive.NtFindAttributes(record, kTypeData, &search, nullptr);
    if (!drive.NtSelectAttribute(&search, kTypeData)) return -1;
    return drive.NtAllocAndExtractAttribute(record, kTypeData, &search, OA_GET_DATA_SIZE, nullptr);
}

// The type text of a name, looked up once per extension: the file-type view
// does not change while a folder is listed, and a folder of thousands of
// files would otherwise ask it for every row.
class TypeNames {
public:
    const std::string& Of(const std::string& name)
    {
        const std::string key = ExtractExtension(name);
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, GetFileTypeName(name)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> cache_;
};

struct Child {
    std::string name;
    std::string dates[3];
    bool folder = false;
    bool deleted = false;
};

// Reads what a row needs from a record; false when the record is passed over.
bool ReadChild(VZ_Drive& drive, uint32_t number, Child& out, DateTexts (&dates)[3])
{
    uint8_t* record = drive.NtGetMftRecord(number);
    if (!record) return false;
    char name[kNtEngineNameSize];
    const uintptr_t v = drive.NtGetFileName(record, kTypeFileName, name);
    if (v == kNtNotFileRecord || v <= 1) return false;
    const auto* value = reinterpret_cast<const uint8_t*>(v);
    // The columns are created, modified and accessed, in the $FILE_NAME's
    // published layout. The value lies in the record window: read it now.
    out.dates[0] = dates[0].Of(Le64(value + kFnCreated));
    out.dates[1] = dates[1].Of(Le64(value + kFnModified));
    out.dates[2] = dates[2].Of(Le64(value + kFnAccessed));
    out.name = name;
    const uint16_t flags = Le16(record + kRecFlags);
    out.folder = flags & kRecDirectory;
    out.deleted = !(flags & kRecInUse);
    return true;
}

} // namespace

void VZ_Drive::NtListFolder(ThreadStatus* status, bool rootFlag)
{
    Cancel = 0;
    if (!status) return;
    TNodeTreeNode* folder = nullptr;
    if (rootFlag) {
        if (!NtTree.Root || !NtTree.Root->FirstChild) {
            const std::string text = DiskText(28, "Standard scan: No deleted files found. You need to use another types of scan");
            StatusLogWarning(status, text.c_str());
            return;
        }
        // The root folder is record 5; the first child is taken when no
        // chain reached it.
        folder = NtTree.Root->FirstChild;
        for (TNodeTreeNode* c = folder; c; c = c->NextSibling)
            if (c->RecordNumber == kRootFolderRecord) folder = c;
        if (status->CurrentNodeData) status->CurrentNodeData->NodeIndex = reinterpret_cast<intptr_t>(folder);
    } else {
        if (!status->CurrentNodeData) return;
        folder = reinterpret_cast<TNodeTreeNode*>(status->CurrentNodeData->NodeIndex);
        // The reference comes from a drive-tree record: it must be a node of
        // this tree.
        if (!NtTreeOwns(NtTree, folder)) return;
    }
    NtListingTotal = 0;
    for (TNodeTreeNode* c = folder->FirstChild; c; c = c->NextSibling) ++NtListingTotal;
    NtListingPosition = 0;
    status->AbortByte = &Cancel;
    status->ProgressTotal = &NtListingTotal;
    status->ProgressPosition = &NtListingPosition;
    status->ProgressPublished = 1;

    TypeNames types;
    DateTexts dates[3];
    for (TNodeTreeNode* c = folder->FirstChild; c && !Cancel; c = c->NextSibling, ++NtListingPosition) {
        if (c->RecordNumber == NT_LOST_FILES_RECORD) {
            vcl::TTreeNode* node = status->AddFolderTreeNode
                                       ? status->AddFolderTreeNode(status->CurrentNode, "|LF", NT_LOST_FILES_RECORD, 0,
                                                                   reinterpret_cast<uintptr_t>(c), 0)
                                       : nullptr;
            if (status->AddFolderRow) status->AddFolderRow("|LF", "", "", "", reinterpret_cast<uintptr_t>(node), 0, -1);
            continue;
        }
        Child child;
        if (!ReadChild(*this, c->RecordNumber, child, dates)) continue;
        vcl::TTreeNode* node = nullptr;
        int64_t size = 0;
        if (!child.folder) {
            size = DataSize(*this, NtGetMftRecord(c->RecordNumber));
            if (size < 0) continue;
        }
        if ((child.folder || c->FirstChild) && status->AddFolderTreeNode)
            node = status->AddFolderTreeNode(status->CurrentNode, child.name.c_str(), folder->RecordNumber, 0,
                                             reinterpret_cast<uintptr_t>(c), child.deleted);
        if (child.folder) {
            if (status->AddFolderRow)
                status->AddFolderRow(child.name.c_str(), child.dates[0].c_str(), child.dates[1].c_str(),
                                     child.dates[2].c_str(), reinterpret_cast<uintptr_t>(node), child.deleted, -1);
        } else if (status->AddFileRow) {
            const std::string& type = types.Of(child.name);
            status->AddFileRow(child.name.c_str(), uint64_t(size), type.c_str(), child.dates[0].c_str(),
                               child.dates[1].c_str(), child.dates[2].c_str(), c->RecordNumber, child.deleted);
        }
        PumpApplicationMessages(status->Application);
    }
}

uintptr_t VZ_Drive::NtRecoverFile(NtRecoverRequest* request)
{
    Cancel = 0;
    if (!request || MftRecordSize <= 0) return 0;
    const size_t R = size_t(MftRecordSize);
    HANDLE file = nullptr;
    if (!request->intoMemory) {
        // The name comes from the disk: cleaned, it stays inside the folder.
        const std::string path =
            JoinTargetPath(request->destinationFolder ? request->destinationFolder : "", request->fileName ? request->fileName : "");
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, SecurityAttributesPtr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE || !file) {
            ReportSystemError(this);
            return 0;
        }
    }
    // A private copy: the extraction may move the record window.
    std::vector<uint8_t> record(R + uint64_t(BytesPerSector > 0 ? BytesPerSector : 512));
    bool have = false;
    if (!request->byPosition) {
        const uint8_t* r = NtGetMftRecord(request->recordNumber);
        if (r) {
            std::memcpy(record.data(), r, R);
            have = true;
        }
    } else {
        // The record is read at its exact byte position; nothing is cut
        // from its data.
        NtRecordLocator where{request->rawPosition + uint64_t(request->delta > 0 ? request->delta : 0), 1};
        have = NtReadRecordAt(&where, record.data());
    }
    int64_t result = -1;
    if (have && NtRecordIsValid(record.data(), R)) {
        VZ_ExtractParams params;
        params.delta = 0;
        params.lowestVcnFilter = -1;
        params.outputFile = file;
        params.bufferSize = request->bufferSize;
        NtAttrSearch search;
        NtFindAttributes(record.data(), kTypeData, &search, &params);
        if (NtSelectAttribute(&search, kTypeData))
            result = NtAllocAndExtractAttribute(record.data(), kTypeData, &search, 0, &params);
    }
    if (file) CloseHandle(file);
    return result == -1 ? 0 : uintptr_t(result);
}
