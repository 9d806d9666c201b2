/*
 * Builds what a fixture volume should list from The Sleuth Kit's fls lines and the fixtures'
 * manifest, and compares an engine's rows with it. The NTFS reference is keyed by record number:
 * folder records and paths, and for each record the names, paths, deleted mark, size and saved
 * bytes of its unnamed data stream. The FAT reference is keyed by path: live folders, live files
 * with size and bytes, and keys of deleted entries. CompareNtfs and CompareFat give one line of
 * text per mismatch, so an empty result means the listing agrees.
 */
#include "tests/contracts/fls_reference.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "layout/mft_record.h"

namespace contracts {

// The part after the last '/': "docs/a/b.txt" gives "b.txt", a name without a slash is returned
// whole, and a trailing '/' gives "".
std::string LastPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Everything before the last '/': "docs/a/b.txt" gives "docs/a"; a top-level name gives "", which
// callers take as the root.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Masks the first character of the last part so fls's '_' and the engine's character compare
// equal, and ends with "folder" instead of a size so a folder and a file of one name differ: file
// "docs/_emoved.txt" of 12 bytes gives "docs/\x01emoved.txt\t12".
std::string DeletedKey(const std::string& path, bool folder, uint64_t size) {
    std::string parent = ParentOf(path), name = LastPart(path);
    if (!name.empty()) name[0] = '\x01';
    return (parent.empty() ? name : parent + "/" + name) + "\t" +
           (folder ? std::string("folder") : std::to_string(size));
}

// Manifest entries are indexed by their full inode string; emplace keeps the first of two entries
// with the same inode.
NtfsReference ReadNtfsReference(const std::string& volume) {
    std::map<std::string, fixtures::Entry> byInode;
    for (const auto& e : fixtures::Manifest(volume))
        if (!e.realloc) byInode.emplace(e.inode, e);
    NtfsReference ref;
    // The root folder, which fls lists the contents of but not by a name.
    ref.folderRecords.insert(layout::kMftRootFolderRecord);
    for (const auto& line : fixtures::Fls(volume)) {
        // A name whose record is in use again names another file now.
        const size_t dash = line.inode.find('-');
        // Lines whose inode has no '-' carry no record number and are skipped too.
        if (line.realloc || dash == std::string::npos) continue;
        // The digits before the first dash: "64-128-2" gives record 64.
        const uint64_t record = std::stoull(line.inode.substr(0, dash));
        // An orphan's path names no real folder, so orphans count by record and name but add no
        // path.
        const bool orphan = line.path.rfind("$OrphanFiles/", 0) == 0;
        // A type whose last character is 'd' is a folder.
        if (line.type.back() == 'd') {
            ref.folderRecords.insert(record);
            if (!orphan) ref.folderPaths.insert(line.path);
            continue;
        }
        // Only the unnamed data stream ("64-128-2"); named ones are "file:stream".
        const std::string last = LastPart(line.path);
        // The type id must follow the record number directly: "64-128-2" passes, "64-144-1" does
        // not.
        if (line.inode.compare(dash, 5, "-128-") != 0 || last.find(':') != std::string::npos)
            continue;
        // operator[] makes the entry on first sight; each further line naming the record (a hard
        // link) adds its name and path, and the deleted mark of the last such line stands.
        NtfsFile& file = ref.files[record];
        file.names.insert(last);
        if (!orphan) file.paths.insert(line.path);
        file.deleted = line.deleted;
        if (auto it = byInode.find(line.inode); it != byInode.end()) {
            file.size = it->second.size;
            file.content = it->second.content;
        } else if (orphan) {
            // The manifest leaves fls's orphans out; what icat reads of one
            // may be saved beside the others.
            const std::string saved = "expected/" + volume + "/data/" + line.inode + ".bin";
            // The error_code form does not throw: a missing saved file leaves size 0 and content
            // "".
            std::error_code error;
            const auto size = std::filesystem::file_size(fixtures::PathOf(saved), error);
            if (!error) {
                file.size = size;
                file.content = saved;
            }
        }
    }
    return ref;
}

// Two passes: deleted entries are kept only under folders found live, so every live folder must be
// known first.
FatReference ReadFatReference(const std::string& volume) {
    FatReference ref;
    const auto manifest = fixtures::Manifest(volume);
    for (const auto& e : manifest) {
        // Leaves out entries with no path, '$' metadata entries, the volume label and deleted
        // entries.
        if (e.path.empty() || e.path[0] == '$' ||
            e.path.find("(Volume Label Entry)") != std::string::npos || e.deleted)
            continue;
        if (e.IsDir()) ref.liveFolders.insert(e.path);
        // A file without clusters (an empty one) has no row of its own.
        if (e.IsFile() && e.size > 0) {
            ref.liveFiles[e.path] = e.size;
            ref.content[e.path] = e.content;
        }
    }
    for (const auto& e : manifest) {
        const std::string parent = ParentOf(e.path);
        // Keeps deleted entries in the root or in a live folder; one inside a deleted folder is
        // dropped.
        if (!e.deleted || (!parent.empty() && !ref.liveFolders.count(parent))) continue;
        if (e.IsDir() || (e.IsFile() && e.size > 0))
            ref.deletedInLiveFolders.insert(DeletedKey(e.path, e.IsDir(), e.size));
    }
    return ref;
}

std::vector<std::string> CompareNtfs(const std::vector<Listed>& rows, const NtfsReference& ref,
                                     const Capabilities& can) {
    std::vector<std::string> diffs;
    std::set<uint64_t> listed;
    for (const Listed& row : rows) {
        const std::string what = row.path + " (record " + std::to_string(row.ref) + ")";
        if (row.folder) {
            const bool known = can.ntfsFolders
                                   ? row.inLostFiles || ref.folderPaths.count(row.path) != 0
                                   : ref.folderRecords.count(row.ref) != 0;
            if (!known) diffs.push_back("a folder fls does not show: " + what);
            continue;
        }
        auto it = ref.files.find(row.ref);
        if (it == ref.files.end()) {
            diffs.push_back("a file fls does not show: " + what);
            continue;
        }
        // Marked as listed before its other checks, so a record with a wrong name or size is not
        // also reported as not listed.
        listed.insert(row.ref);
        const NtfsFile& file = it->second;
        // When the engine cannot read the extension records, a missing name and the size are not
        // held against it.
        const bool unread = row.dataInExtensions && !can.attributeLists;
        if (row.path.empty()) {
            if (!unread) diffs.push_back("no name: " + what);
        } else if (can.ntfsFolders && !row.inLostFiles ? !file.paths.count(row.path)
                                                       : !file.names.count(LastPart(row.path))) {
            diffs.push_back("not a name fls gives the record: " + what);
        }
        if (row.deleted != file.deleted) diffs.push_back("deleted mark differs: " + what);
        if (!unread && row.size != file.size)
            diffs.push_back("size " + std::to_string(row.size) + " instead of " +
                            std::to_string(file.size) + ": " + what);
    }
    for (const auto& [record, file] : ref.files)
        if (!listed.count(record))
            diffs.push_back("not listed: " + *file.names.begin() + " (record " +
                            std::to_string(record) + ")");
    return diffs;
}

namespace {

// set_difference needs sorted input, which set and multiset iterate in; on a multiset it counts
// copies, so two equal keys here against one there give one "not in fls" line.
template <class Set>
void Differences(const char* what, const Set& ours, const Set& theirs,
                 std::vector<std::string>& diffs) {
    std::vector<typename Set::value_type> extra, missing;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(extra));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::back_inserter(missing));
    for (const auto& e : extra) diffs.push_back(std::string(what) + " not in fls: " + e);
    for (const auto& e : missing) diffs.push_back(std::string(what) + " not listed: " + e);
}

}  // namespace

// Builds the engine's own FatReference from its rows; deleted rows are filtered by the reference's
// live folders, not the engine's, so both sides keep deleted entries under the same folders.
std::vector<std::string> CompareFat(const std::vector<Listed>& rows, const FatReference& ref) {
    FatReference ours;
    for (const Listed& row : rows) {
        const std::string parent = ParentOf(row.path);
        if (!row.deleted && row.folder) ours.liveFolders.insert(row.path);
        if (!row.deleted && !row.folder) ours.liveFiles[row.path] = row.size;
        if (row.deleted && (parent.empty() || ref.liveFolders.count(parent)))
            ours.deletedInLiveFolders.insert(DeletedKey(row.path, row.folder, row.size));
    }
    std::vector<std::string> diffs;
    Differences("live folder", ours.liveFolders, ref.liveFolders, diffs);
    // Files are compared as "path\tsize" strings, so a file of the wrong size shows as one "not in
    // fls" line and one "not listed" line.
    std::set<std::string> ourFiles, theirFiles;
    for (const auto& [path, size] : ours.liveFiles)
        ourFiles.insert(path + "\t" + std::to_string(size));
    for (const auto& [path, size] : ref.liveFiles)
        theirFiles.insert(path + "\t" + std::to_string(size));
    Differences("live file", ourFiles, theirFiles, diffs);
    Differences("deleted entry", ours.deletedInLiveFolders, ref.deletedInLiveFolders, diffs);
    return diffs;
}

}  // namespace contracts
