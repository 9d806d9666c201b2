/*
 * Records NTFS listings made through the ThreadStatus callbacks into one global NtRecorder, and
 * checks them against The Sleuth Kit's fls output. Folder nodes are fake: the node callback stores
 * the folder ref it is given and returns its 1-based index, which the folder-row callback turns
 * back into that ref. NtListAll lists a folder by pointing the status's CurrentNodeData at a
 * record that holds the ref, then recurses into each folder row. ReferenceOf turns fls lines into
 * the expected names, deleted marks and folders. ExpectListingMatches then checks the listing
 * against them both ways.
 */
#include "tests/support/disk/ntfs_listing.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/tavro/errors/report.h"
#include "tests/support/win32/device_map.h"

namespace ntfstest {

namespace {

// The type text is dropped; the c, m and a texts go to dates[0], [1] and [2] in that order.
void NtOnFileRow(const char* name, uint64_t size, const char*, const char* c, const char* m,
                 const char* a, uintptr_t data, uint8_t deleted) {
    NtRow r;
    r.name = name;
    r.size = size;
    r.dates[0] = c;
    r.dates[1] = m;
    r.dates[2] = a;
    r.data = data;
    r.deleted = deleted;
    NtRec().rows.push_back(r);
}

// Ref and value are stored at the same index; the returned number, index + 1, is what later folder
// rows carry as data.
vcl::TTreeNode* NtOnFolderNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t,
                               uintptr_t ref, uint8_t) {
    NtRec().nodeRefs.push_back(ref);
    NtRec().nodeValues.push_back(value);
    return reinterpret_cast<vcl::TTreeNode*>(uintptr_t(NtRec().nodeRefs.size()));
}

void NtOnFolderRow(const char* name, const char* c, const char* m, const char* a, uintptr_t data,
                   uint8_t deleted, int32_t) {
    NtRow r;
    r.name = name;
    r.dates[0] = c;
    r.dates[1] = m;
    r.dates[2] = a;
    r.data = data;
    r.deleted = deleted;
    r.folder = true;
    // A data of 0, or one not handed out above, leaves folderRef 0, and NtListAll then does not
    // descend into that folder.
    if (data && data <= NtRec().nodeRefs.size()) r.folderRef = NtRec().nodeRefs[data - 1];
    NtRec().rows.push_back(r);
}

void NtOnWarning(const char* t) { NtRec().warnings.push_back(t); }
void NtOnInfo(const char* t) { NtRec().infos.push_back(t); }
// A null text is stored as an empty string.
void NtOnReport(const char* t, int) { NtRec().reported.push_back(t ? t : ""); }

}  // namespace

NtRecorder& NtRec() {
    static NtRecorder r;
    return r;
}

// Unlike a plain status, this also points both global error hooks at the recorder, each time it is
// called; LogError stays unset.
ThreadStatus NtStatus() {
    ThreadStatus s{};
    s.AddFileRow = NtOnFileRow;
    s.AddFolderTreeNode = NtOnFolderNode;
    s.AddFolderRow = NtOnFolderRow;
    s.LogWarning = NtOnWarning;
    s.LogInfo = NtOnInfo;
    GlobalErrorHandler = NtOnReport;
    TErrHook = NtOnReport;
    return s;
}

bool NtOpen(VZ_Drive& drive, const fixtures::Volume& v, uint32_t window) {
    VZ_Source source{};
    std::string path = fixtures::PathOf(v.image);
    if (v.device.empty()) {
        source.ImageFileName = path.data();
        source.Flags = VZ_FILE;
    } else {
        testsupport::MapFixtureDisks();
        source.Flags = VZ_PHYSICAL;
        source.PhysicalNumber = uint8_t(std::stoi(v.device.substr(13)));
        source.StartSector = v.startSector;
    }
    // NtLoadMftState runs only if LoadDisk succeeded, and both must succeed for the open to count.
    return drive.LoadDisk(&source) && NtLoadMftState(drive, window, 512);
}

bool NtOpenImage(VZ_Drive& drive, const std::string& image, uint32_t window) {
    VZ_Source source{};
    // A copy, so ImageFileName points into a buffer that lives until LoadDisk returns.
    std::string path = image;
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    return drive.LoadDisk(&source) && NtLoadMftState(drive, window, 512);
}

void NtListAll(VZ_Drive& drive, std::vector<NtRow>& out, uintptr_t folder,
               const std::string& prefix, int depth) {
    ThreadStatus status = NtStatus();
    TreeNodeData record{};
    // The folder to list reaches NtListFolder only through CurrentNodeData; folder 0 is the root,
    // which is also flagged by the second argument.
    record.NodeIndex = intptr_t(folder);
    status.CurrentNodeData = &record;
    // Cleared before each listing, so this folder's fake nodes restart at 1.
    NtRec().rows.clear();
    NtRec().nodeRefs.clear();
    NtRec().nodeValues.clear();
    drive.NtListFolder(&status, folder == 0);
    // Moved out because each recursive call clears NtRec().rows.
    std::vector<NtRow> rows = std::move(NtRec().rows);
    for (NtRow& r : rows) {
        r.path = prefix + r.name;
        // Recursion stops at depth 300, and a folder row with no ref is listed but not entered.
        const bool descend = r.folder && r.folderRef && depth < 300;
        // The ref and the child prefix are taken before r is moved into out.
        const uintptr_t ref = r.folderRef;
        const std::string below = descend ? r.path + "/" : std::string();
        out.push_back(std::move(r));
        if (descend) NtListAll(drive, out, ref, below, depth + 1);
    }
}

uint32_t RecordOf(const std::string& inode) {
    // "64-128-2" gives "64", so 64; with no '-', find gives npos and the whole text is parsed.
    return uint32_t(std::stoul(inode.substr(0, inode.find('-'))));
}

namespace {

const std::string kOrphans = "$OrphanFiles";

// rfind from position 0 is a prefix test: "$OrphanFiles/x" passes, "$OrphanFiles" alone does not.
bool IsOrphan(const std::string& path) { return path.rfind(kOrphans + "/", 0) == 0; }

}  // namespace

bool Listable(const fixtures::FlsLine& l) {
    const std::string last = l.path.substr(l.path.rfind('/') + 1);
    // The last name is what follows the final '/', or the whole path when there is none. An orphan
    // entry passes if it sits in a folder below the orphans or its name lacks the "OrphanFile-"
    // prefix. "$OrphanFiles/OrphanFile-12" fails, "$OrphanFiles/d/OrphanFile-12" passes.
    if (last.find(':') != std::string::npos || l.realloc || l.path == kOrphans) return false;
    // A record without a name, which fls names "OrphanFile-N", is no file.
    return !IsOrphan(l.path) || l.path.find('/', kOrphans.size() + 1) != std::string::npos ||
           last.rfind("OrphanFile-", 0) != 0;
}

std::string ListedPath(const std::string& flsPath) {
    // "$OrphanFiles/a/b" becomes "|LF/a/b"; other paths are kept as they are.
    return IsOrphan(flsPath) ? "|LF" + flsPath.substr(kOrphans.size()) : flsPath;
}

Reference ReferenceOf(const std::vector<fixtures::FlsLine>& fls) {
    Reference ref;
    for (const auto& l : fls) {
        if (!Listable(l)) continue;
        const std::string path = ListedPath(l.path);
        // A type ending in 'd' is a folder. Files are grouped by record, so several names of one
        // record share a set, and a later line with the same path overwrites its deleted mark.
        if (l.type.back() == 'd') {
            ref.folders.insert(path);
        } else {
            ref.files[RecordOf(l.inode)].insert(path);
            ref.deleted[path] = l.deleted;
        }
    }
    return ref;
}

void ExpectListingMatches(const std::vector<NtRow>& ours, const Reference& ref,
                          const std::string& name) {
    std::set<std::pair<uint32_t, std::string>> listed;
    for (const auto& r : ours) {
        if (r.folder) {
            // The lost-files folder itself has no fls counterpart, so it is skipped.
            if (r.name == "|LF") continue;
            EXPECT_TRUE(ref.folders.count(r.path)) << name << ": folder not in fls: " << r.path;
            continue;
        }
        // A file row's data holds its record number.
        const uint32_t record = uint32_t(r.data);
        auto it = ref.files.find(record);
        // An ASSERT, so a missing record returns before it->second is used below.
        ASSERT_NE(it, ref.files.end())
            << name << ": record not in fls: " << record << " " << r.path;
        EXPECT_TRUE(it->second.count(r.path))
            << name << ": " << r.path << " is not a name of record " << record;
        // The mark is compared with that of the record's first name in set order, not necessarily
        // this path's own.
        EXPECT_EQ(r.deleted, ref.deleted.at(*it->second.begin())) << name << ": " << r.path;
        // A second row with the same record and path fails here.
        EXPECT_TRUE(listed.insert({record, r.path}).second) << name << ": listed twice: " << r.path;
    }
    // Every name of a file is a row of its own.
    for (const auto& [record, names] : ref.files)
        for (const auto& path : names)
            EXPECT_TRUE(listed.count({record, path})) << name << ": not listed: " << path;
}

}  // namespace ntfstest
