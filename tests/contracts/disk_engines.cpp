/*
 * Wraps two disk engines, VZ_Drive reached through the source cache and X_Drive, behind one
 * DiskEngine interface, so the same contract tests can load a source, read its geometry and
 * sectors, list its files and recover them on each. The engines report errors through global hooks
 * that take no context, so both feed one process-wide list, which each engine's constructor
 * clears. VzEngine lists by walking folders recursively, gathering the listing callbacks' rows
 * through a static pointer; XEngine reads the whole $MFT once and walks it record by record.
 * XEngine's Recover reads from that cached $MFT, so it needs List to have run first; Engines gives
 * the table of both kinds with what each can do.
 */
#include "tests/contracts/disk_engines.h"

#include <cstdlib>
#include <cstring>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/zemta/x_base.h"
#include "disk/cache/source_cache.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/xdrive/x_drive.h"
#include "layout/le.h"
#include "layout/mft_record.h"

namespace contracts {

// Short labels keep a failed Geometry comparison on one readable line.
void PrintTo(const Geometry& g, std::ostream* out) {
    *out << "{fs " << g.fileSystem << ", bps " << g.bytesPerSector << ", spc "
         << g.sectorsPerCluster << ", bpc " << g.bytesPerCluster << ", sectors " << g.totalSectors
         << ", start " << g.startSector << ", clusters " << g.totalClusters << ", record "
         << g.mftRecordSize << ", mft " << g.mftCluster << ", reserved " << g.fatReservedSectors
         << '}';
}

// Parameterised tests print an engine by its name alone.
void PrintTo(const EngineKind& kind, std::ostream* out) { *out << kind.name; }

namespace {

// What the engines report through their hooks, which take no context.
std::vector<std::string>& Reported() {
    // A function-local static, so the list exists before any hook can be called and outlives every
    // engine.
    static std::vector<std::string> texts;
    return texts;
}
// The text lookup's notice that it runs without a language is no error.
void Record(const char* text, int) {
    // A null text is recorded as an empty line.
    const std::string line = text ? text : "";
    if (line.find("LanguageStatus=") == std::string::npos) Reported().push_back(line);
}
// Engine errors arrive as UnicodeString and are kept narrowed; the hook returns 0 to the engine in
// every case.
int RecordEngine(ZEMTA::UnicodeString text, int) {
    Reported().push_back(text.ToNarrow());
    return 0;
}

// --- VZ_Drive, through the source cache ------------------------------------------------------

// A listing's rows as the window's callbacks receive them: files, folder rows,
// and the tree nodes through which a folder is listed in turn.
struct Rows {
    struct Node {
        std::string name;
        // Only one of value and ref is used per file system: FAT lists a folder by cluster, NTFS
        // by tree node.
        uint64_t value = 0;  // FAT: the folder's first cluster
        uintptr_t ref = 0;   // NTFS: the folder's node of the engine's tree
        bool deleted = false;
    };
    std::vector<Listed> files;
    std::vector<Listed> folders;
    std::vector<Node> nodes;
    static Rows*& Current() {
        // The callbacks take no context, so they find the listing being filled through this
        // pointer; ListFolder sets it just before each engine call and clears it right after, so
        // callbacks must only arrive within that call.
        static Rows* rows = nullptr;
        return rows;
    }
};

void AddFileRow(const char* name, uint64_t size, const char*, const char*, const char*, const char*,
                uintptr_t data, uint8_t deleted) {
    // Only the name, size, data handle and deleted flag are kept; ref carries the handle that
    // Recover later uses as record number or first cluster.
    Listed row;
    row.path = name;
    row.size = size;
    row.ref = data;
    row.deleted = deleted != 0;
    Rows::Current()->files.push_back(row);
}
vcl::TTreeNode* AddFolderNode(vcl::TTreeNode*, const char* name, uint64_t value, uint32_t,
                              uintptr_t ref, uint8_t deleted) {
    // The node is only recorded; returning null means no tree is built, and ListFolder lists each
    // recorded node itself afterwards.
    Rows::Current()->nodes.push_back({name, value, ref, deleted != 0});
    return nullptr;
}
void AddFolderRow(const char* name, const char*, const char*, const char*, uintptr_t,
                  uint8_t deleted, int32_t) {
    // Folder rows carry no size or ref; walking into folders goes by the recorded nodes instead.
    Listed row;
    row.path = name;
    row.folder = true;
    row.deleted = deleted != 0;
    Rows::Current()->folders.push_back(row);
}

class VzEngine : public DiskEngine {
public:
    VzEngine() {
        Reported().clear();
        // Both the global handler and TErrHook point at Record, so text-lookup errors and engine
        // errors land in the same list.
        GlobalErrorHandler = TErrHook = &Record;
        status_.AddFileRow = &AddFileRow;
        status_.AddFolderTreeNode = &AddFolderNode;
        status_.AddFolderRow = &AddFolderRow;
        // Warnings count as reported too, so a test expecting no errors also expects no warnings.
        status_.LogError = status_.LogWarning = [](const char* text) { Record(text, 0); };
        // ListFolder sets folder_ to the node to list before each NTFS call, which the engine
        // reads through this pointer.
        status_.CurrentNodeData = &folder_;
        cache_.Status = &status_;
    }
    ~VzEngine() override {
        // The cache is cleared before the hooks are unset, so anything it reports while clearing
        // is still recorded.
        cache_.ClearAll();
        GlobalErrorHandler = TErrHook = nullptr;
    }

    bool Load(const VZ_Source& source) override {
        // Succeeds only when the cache returns a slot and that slot has been analysed; the other
        // methods use slot_ without checking, so they need a successful Load.
        slot_ = cache_.GetSourceFromCache(&source, true, false);
        return slot_ && slot_->Analysed;
    }
    Geometry Geo() const override {
        const VZ_Drive& d = slot_->Drive;
        Geometry g{d.FileSystem,   d.BytesPerSector, d.SectorsPerCluster, d.BytesPerCluster,
                   d.TotalSectors, d.StartSector,    d.TotalClusters,     d.MftRecordSize};
        // Only one of mftCluster and fatReservedSectors is filled, chosen by file system.
        if (d.FileSystem == FS_NTFS) g.mftCluster = d.NtMftCluster();
        if (d.FileSystem != FS_NTFS) g.fatReservedSectors = d.FatReservedSectors();
        return g;
    }
    bool ReadSectors(uint64_t sector, uint32_t count, uint8_t* out) override {
        // The count is turned into bytes: 2 sectors from sector 10 at 512 bytes each reads 1024
        // bytes at byte 5120; success is a zero return.
        const uint64_t bps = static_cast<uint64_t>(slot_->Drive.BytesPerSector);
        return slot_->Drive.ReadKeeping(sector * bps, out, count * bps) == 0;
    }
    std::vector<Listed> List() override {
        std::vector<Listed> out;
        // An empty node starts at the root: NTFS node ref 0 with depth 0 marking the root call,
        // FAT first cluster 0.
        ListFolder(Rows::Node{}, "", false, 0, out);
        return out;
    }
    std::optional<Bytes> Recover(const Listed& file) override {
        VZ_Drive& d = slot_->Drive;
        uintptr_t block = 0;
        if (d.FileSystem == FS_NTFS) {
            NtRecoverRequest nt{};
            // NTFS files are found by record number, which the listing stored in ref.
            nt.recordNumber = static_cast<uint32_t>(file.ref);
            nt.bufferSize = 16;
            nt.intoMemory = 1;
            block = d.NtRecoverFile(&nt);
        } else {
            FatRecoverRequest fat{};
            fat.FirstCluster = static_cast<uint32_t>(file.ref);
            fat.FileSize = static_cast<uint32_t>(file.size);
            fat.FatTable = slot_->FatTable;
            fat.IntoMemory = 1;
            // FAT recovery first builds the file's cluster chain from its first cluster and size,
            // then recovers along that chain.
            FatChainSizes sizes =
                MakeFatChainSizes(file.size, static_cast<uint32_t>(d.BytesPerCluster));
            X_Array<uint32_t> clusters;
            d.FatBuildClusterChain(&fat, &clusters, &sizes);
            block = d.FatRecoverFile(&fat, &clusters, &sizes);
        }
        // A zero block means failure; otherwise file.size bytes are copied out and the block
        // released with free.
        if (!block) return std::nullopt;
        auto* p = reinterpret_cast<uint8_t*>(block);
        Bytes bytes(p, p + file.size);
        std::free(p);
        return bytes;
    }
    std::vector<std::string> Errors() const override { return Reported(); }

private:
    // Lists one folder as a click on its node does, then the folders in it.
    void ListFolder(const Rows::Node& node, const std::string& prefix, bool lost, int depth,
                    std::vector<Listed>& out) {
        // Bounds the recursion at 64 levels, so a chain of folders that leads back into itself
        // still ends.
        if (depth > 64) return;
        Rows rows;
        // Rows is local to this call, so nested calls below fill their own sets after this one's
        // pointer has been cleared.
        Rows::Current() = &rows;
        VZ_Drive& d = slot_->Drive;
        if (d.FileSystem == FS_NTFS) {
            folder_.NodeIndex = static_cast<intptr_t>(node.ref);
            d.NtListFolder(&status_, depth == 0);
        } else {
            FatListParams params{};
            params.FirstCluster = node.value;
            params.FatTable = slot_->FatTable;
            d.FatListDirectory(&params, &status_);
        }
        Rows::Current() = nullptr;
        auto place = [&](Listed row) {
            // A folder row named "|LF" is not listed itself; other rows get the parent's prefix,
            // e.g. prefix "a" and row "b" give "a/b", and "b" alone at the root.
            const bool lostFolder = row.folder && row.path == "|LF";
            row.inLostFiles = lost;
            row.path = prefix.empty() ? row.path : prefix + "/" + row.path;
            if (!lostFolder) out.push_back(row);
        };
        // Folders come before files in the output, each in the order the engine gave them.
        for (const Listed& row : rows.folders) place(row);
        for (const Listed& row : rows.files) place(row);
        // Deleted folders of FAT may name reused clusters: only live ones are
        // walked into, so a reused cluster's entries are not taken for theirs.
        for (const Rows::Node& child : rows.nodes) {
            if (child.deleted && d.FileSystem != FS_NTFS) continue;
            // A node named "|LF" adds no path segment: its entries appear under the current
            // prefix, and it and everything below it are flagged inLostFiles.
            const bool lostFolder = child.name == "|LF";
            const std::string path =
                lostFolder ? prefix : (prefix.empty() ? child.name : prefix + "/" + child.name);
            ListFolder(child, path, lost || lostFolder, depth + 1, out);
        }
    }

    VZ_SourceCache cache_;
    ThreadStatus status_{};
    TreeNodeData folder_{};
    VZPluginSlot* slot_ = nullptr;
};

// --- X_Drive ------------------------------------------------------------------------------------

using TAVRO::System::Memory::vfree;

class XEngine : public DiskEngine {
public:
    XEngine() {
        Reported().clear();
        // Only the engine hook is set here; Record and the global handler are left as they are.
        ZEMTAErrorHook = &RecordEngine;
    }
    ~XEngine() override {
        // Closes the drive only when it holds a handle.
        if (drive_.Handle.load()) drive_.Close();
        ZEMTAErrorHook = nullptr;
    }

    bool Load(const VZ_Source& source) override { return drive_.LoadDisk(&source, 1); }
    Geometry Geo() const override {
        const ZEMTA::X_Drive& d = drive_;
        Geometry g{d.FileSystem.load(), d.BytesPerSector, d.SectorsPerCluster, d.BytesPerCluster,
                   d.TotalSectors,      d.StartSector,    d.TotalClusters,     d.MftRecordSize};
        // Only one of mftCluster and fatReservedSectors is filled, chosen by file system.
        if (g.fileSystem == FS_NTFS) g.mftCluster = d.NtMftCluster();
        if (g.fileSystem != FS_NTFS) g.fatReservedSectors = d.FatReservedSectors();
        return g;
    }
    bool ReadSectors(uint64_t sector, uint32_t count, uint8_t* out) override {
        const uint64_t bps = static_cast<uint64_t>(drive_.BytesPerSector);
        // Unlike the VZ engine, StartSector is added and ReadAt takes a sector count, not bytes:
        // sector 3 with StartSector 2048 and 512-byte sectors starts at byte 1050112.
        return drive_.ReadAt((drive_.StartSector + sector) * bps, out, static_cast<int32_t>(count));
    }
    // Record by record through the $MFT, as the engine's record search meets
    // them: the name of each base record, whether it is in use, its data's size.
    std::vector<Listed> List() override {
        std::vector<Listed> out;
        // A FAT volume lists nothing here.
        if (drive_.FileSystem.load() != FS_NTFS) return out;
        // The $MFT is read once and kept, and Recover reads its records from this copy.
        if (mft_.empty()) mft_ = ReadMft();
        const size_t R = static_cast<size_t>(drive_.MftRecordSize);
        // Only whole records are taken: with R = 1024 and a 3000-byte $MFT, records 0 and 1 are
        // read and the last 952 bytes ignored; R = 0 lists nothing.
        for (size_t n = 0; R && (n + 1) * R <= mft_.size(); ++n) {
            // Each record is copied because fixups change it in place, leaving the cached $MFT raw
            // so Recover can apply them again.
            Bytes record(mft_.begin() + static_cast<long>(n * R),
                         mft_.begin() + static_cast<long>((n + 1) * R));
            if (!drive_.NtApplyFixups(record.data())) continue;
            layout::MftRecordHeader header;
            // A nonzero value at 0x20, the base-record reference, marks an extension record, which
            // is skipped with any record that fails to parse or validate.
            if (!layout::ParseMftRecordHeader(record.data(), R, header) ||
                !layout::MftRecordIsValid(record.data(), R) ||
                layout::Le64(record.data() + 0x20) != 0)
                continue;
            // The engine writes the name into this zeroed buffer, so a name that fills less of it
            // stays terminated.
            char name[kNtEngineNameSize] = {};
            Listed row;
            row.ref = n;
            // A record whose in-use flag is clear is listed as deleted, not skipped.
            row.folder = header.flags & layout::kMftDirectory;
            row.deleted = !(header.flags & layout::kMftInUse);
            if (drive_.NtGetFileName(record.data(), layout::kAttrFileName, name)) {
                row.path = name;
            } else {
                // The name lies in an extension record too.
                row.dataInExtensions = HasAttributeList(record);
            }
            if (!row.folder) {
                NtAttrSearch search;
                // Select returns null, the in-list marker, or a data attribute in this record.
                uint8_t* chosen = Select(record, search);
                if (!chosen) continue;  // no data stream: no file
                // With data held in the attribute list the size is not read, and row.size stays as
                // Listed sets it.
                if (chosen == kNtChosenInList) {
                    row.dataInExtensions = true;
                } else {
                    // OA_GET_DATA_SIZE asks only for the size; a negative result skips the record.
                    const int64_t size = drive_.NtAllocAndExtractAttribute(
                        record.data(), layout::kAttrData, &search, OA_GET_DATA_SIZE, nullptr);
                    if (size < 0) continue;
                    row.size = static_cast<uint64_t>(size);
                }
            }
            // A record is listed only with a name of its own or with something in extension
            // records; a folder without a name here is listed only if it has an attribute list.
            if (!row.path.empty() || row.dataInExtensions) out.push_back(row);
        }
        return out;
    }
    std::optional<Bytes> Recover(const Listed& file) override {
        const size_t R = static_cast<size_t>(drive_.MftRecordSize);
        // Files with data in extension records are not recovered, nor any whose record lies beyond
        // the cached $MFT, which is every file while List has not run.
        if (file.dataInExtensions || (file.ref + 1) * R > mft_.size()) return std::nullopt;
        Bytes record(mft_.begin() + static_cast<long>(file.ref * R),
                     mft_.begin() + static_cast<long>((file.ref + 1) * R));
        NtAttrSearch search;
        if (!drive_.NtApplyFixups(record.data()) || !Select(record, search)) return std::nullopt;
        const int64_t block = drive_.NtAllocAndExtractAttribute(record.data(), layout::kAttrData,
                                                                &search, 0, nullptr);
        // -1 means failure; otherwise the block is freed with the engine's vfree after file.size
        // bytes are copied.
        if (block == -1) return std::nullopt;
        auto* p = reinterpret_cast<uint8_t*>(block);
        Bytes bytes(p, p + file.size);
        vfree(p);
        return bytes;
    }
    std::vector<std::string> Errors() const override { return Reported(); }

private:
    uint8_t* Select(Bytes& record, NtAttrSearch& search) {
        // Gathers the record's data attributes into search, from which NtSelectAttribute picks
        // one.
        drive_.NtFindAttributes(record.data(), layout::kAttrData, &search, nullptr);
        return reinterpret_cast<uint8_t*>(drive_.NtSelectAttribute(&search, layout::kAttrData));
    }
    bool HasAttributeList(Bytes& record) {
        NtAttrSearch search;
        drive_.NtFindAttributes(record.data(), layout::kAttrData, &search, nullptr);
        // A non-null attributeList means part of the record lies in extension records.
        return search.attributeList != nullptr;
    }
    // The whole $MFT: record 0's data, read and extracted by the engine.
    Bytes ReadMft() {
        const uint64_t R = static_cast<uint64_t>(drive_.MftRecordSize);
        const uint64_t bps = static_cast<uint64_t>(drive_.BytesPerSector);
        if (!R || !bps) return {};
        // The record is read in whole sectors, rounded up: R = 1024 with 512-byte sectors is 2
        // sectors, R = 1024 with 4096-byte sectors is 1.
        const uint64_t sectors = (R + bps - 1) / bps;
        Bytes record(sectors * bps);
        // Record 0 lies at the $MFT's first cluster, counted from the volume start: StartSector
        // 2048, cluster 4, 512-byte sectors and 4096-byte clusters give byte 1064960.
        const uint64_t at = drive_.StartSector * bps +
                            drive_.NtMftCluster() * static_cast<uint64_t>(drive_.BytesPerCluster);
        NtAttrSearch search;
        if (!drive_.ReadAt(at, record.data(), static_cast<int32_t>(sectors)) ||
            !drive_.NtApplyFixups(record.data()) || !Select(record, search))
            return {};
        // The data is extracted twice, once for its size and once for its bytes, since the block
        // carries no length.
        const int64_t size = drive_.NtAllocAndExtractAttribute(record.data(), layout::kAttrData,
                                                               &search, OA_GET_DATA_SIZE, nullptr);
        const int64_t block = drive_.NtAllocAndExtractAttribute(record.data(), layout::kAttrData,
                                                                &search, 0, nullptr);
        // A size of 0 or less, or a failed extraction, leaves the $MFT empty, so List lists
        // nothing.
        if (size <= 0 || block == -1) return {};
        auto* p = reinterpret_cast<uint8_t*>(block);
        Bytes mft(p, p + size);
        vfree(p);
        return mft;
    }

    // The engine's page allocator is ready before the drive takes blocks.
    bool memory_ = TAVRO::System::Memory::vinit();
    // Declared after memory_, so it is constructed only once vinit has run.
    ZEMTA::X_Drive drive_;
    Bytes mft_;
};

}  // namespace

const std::vector<EngineKind>& Engines() {
    // Built once, on the first call; the flags say which contract checks each engine is held to,
    // and each factory makes a fresh engine, which also clears the shared error list.
    static const std::vector<EngineKind> engines = {
        {"VZ_Drive",
         {.listsFat = true,
          .ntfsFolders = true,
          .attributeLists = true,
          .judgesDeletedClusters = true},
         [] { return std::make_unique<VzEngine>(); }},
        // The multithreaded engine reads a FAT volume only as clusters, and
        // an NTFS volume as records, each on its own.
        {"X_Drive",
         {.listsFat = false, .ntfsFolders = false, .attributeLists = false},
         [] { return std::make_unique<XEngine>(); }},
    };
    return engines;
}

}  // namespace contracts
