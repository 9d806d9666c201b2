/*
 * Keeps every loaded source in a slot made on first use. GetSourceFromCache finds a slot by source
 * identity among the first Count slots, or loads the source into slot Count. LoadSourceToSlot
 * opens the drive, logs warnings about a boot copy or a short source, and resets every result
 * store. AnalyseSlot then hands the slot to its file system's Analyse, which builds the NTFS files
 * tree or loads the FAT table and its crossings. ClearAll closes the used slots and clears the
 * current pointers.
 */
#include "disk/cache/source_cache.h"

#include <cstdlib>
#include <new>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/disk_text.h"
#include "disk/source/file_system_ops.h"
#include "platform/win32/win32.h"

// The array starts as 1000 empty pointers; Slot creates each slot object the first time it is
// asked for.
VZ_SourceCache::VZ_SourceCache() : Slots(new std::unique_ptr<VZPluginSlot>[kCacheSlotCount]) {}

VZ_SourceCache::~VZ_SourceCache() { ClearAll(); }

// An out-of-range index gives null. A missing slot is created once, and later calls return the
// same object.
VZPluginSlot* VZ_SourceCache::Slot(int index) {
    if (index < 0 || index >= kCacheSlotCount) return nullptr;
    if (!Slots[index]) Slots[index] = std::make_unique<VZPluginSlot>();
    return Slots[index].get();
}

VZPluginSlot* VZ_SourceCache::FindSlot(const TreeNodeData* record) {
    if (!record) return nullptr;
    // A slot whose drive is FS_NOT_LOADED is skipped even when its identity matches.
    for (int i = 0; i < Count; ++i)
        if (Slots[i] && Slots[i]->Drive.FileSystem != FS_NOT_LOADED &&
            SameSource(Slots[i]->Identity, record->Source))
            return Slots[i].get();
    return nullptr;
}

std::vector<VZPluginSlot*> VZ_SourceCache::ImageSlots() {
    std::vector<VZPluginSlot*> images;
    for (int i = 0; i < Count; ++i) {
        VZPluginSlot* slot = Slots[i].get();
        // Only a file source with an image name that starts at sector 0 counts, so a source that
        // starts elsewhere in the same file is not listed as an image.
        if (slot && slot->Drive.FileSystem != FS_NOT_LOADED && (slot->Identity.Flags & VZ_FILE) &&
            slot->Identity.ImageFileName && slot->Identity.StartSector == 0)
            images.push_back(slot);
    }
    return images;
}

VZPluginSlot* VZ_SourceCache::GetSourceFromCache(const VZ_Source* source, bool analyse,
                                                 bool reload) {
    if (!source) return nullptr;
    for (int i = 0; i < Count; ++i) {
        if (!Slots[i]) continue;
        VZPluginSlot& slot = *Slots[i];
        if (slot.Drive.FileSystem == FS_NOT_LOADED || !SameSource(slot.Identity, *source)) continue;
        // A reload closes the slot and loads the source again at the same index, so Count does not
        // change.
        if (reload) {
            CloseSlot(&slot);
            return LoadSourceToSlot(source, analyse, i);
        }
        // A source loaded without analysis (image saving, the size dialog)
        // is analysed the first time a caller needs its file system.
        if (analyse && !slot.AnalysisTried) AnalyseSlot(&slot);
        return &slot;
    }
    // A new source goes to index Count. At 995, loading stops with text 68, and the last five
    // slots stay unused.
    if (Count >= kCacheUsableSlots) {
        ReportDiskText(
            this, 68, "VZ_SourceCache::GetSourceFromCache - cache overflow: too many disks loaded");
        return nullptr;
    }
    VZPluginSlot* slot = LoadSourceToSlot(source, analyse, Count);
    // Count grows only on success, so the slot of a failed load is reused by the next new source.
    if (slot) ++Count;
    return slot;
}

VZPluginSlot* VZ_SourceCache::LoadSourceToSlot(const VZ_Source* source, bool analyse, int index) {
    VZPluginSlot* slot = Slot(index);
    if (!slot || !source) return nullptr;
    CloseSlot(slot);
    slot->SetIdentity(source);
    if (!slot->Drive.LoadDisk(&slot->Identity)) return nullptr;
    if (slot->Drive.BootCopyRead) StatusLogWarning(Status, BootCopyText().c_str());
    const VZ_Drive& drive = slot->Drive;
    if (drive.EndsBeforeVolume())
        StatusLogWarning(
            Status, ShortSourceText(drive.VolumeSectors,
                                    static_cast<uint64_t>(drive.BytesPerSector), drive.SourceBytes)
                        .c_str());
    // The stores are reset only after a successful open, so finds from whatever the slot held
    // before are dropped.
    for (TGenericScanResult& store : slot->Stores) store.Reset();
    if (analyse) AnalyseSlot(slot);
    return slot;
}

void VZ_SourceCache::AnalyseSlot(VZPluginSlot* slot) {
    if (!slot) return;
    // AnalysisTried is set before the attempt, so GetSourceFromCache never retries a failed
    // analysis; Analysed stays 0 on failure.
    slot->AnalysisTried = 1;
    slot->Analysed = 0;
    if (!AnalyseFileSystem(slot)) {
        StatusLogWarning(Status, DiskText(67, "File system on this drive is not valid").c_str());
        return;
    }
    slot->Analysed = 1;
}

// A table that cannot get its memory fails the analysis with the system's
// text and leaves no half-built state behind.
bool VZ_SourceCache::AnalyseFileSystem(VZPluginSlot* slot) {
    try {
        const FileSystemOps* ops = FileSystemOpsOf(slot->Drive.FileSystem);
        // A file system with no ops table counts as analysed.
        return !ops || ops->Analyse(*this, *slot);
    } catch (const std::bad_alloc&) {
        NtReleaseMftState(slot->Drive);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(this);
        return false;
    }
}

bool VZ_SourceCache::AnalyseNtfs(VZPluginSlot* slot) {
    VZ_Drive& drive = slot->Drive;
    // A zero or negative setting is raised to 1, so the record window and buffer are never empty.
    const uint32_t window = CacheSizeRecords > 0 ? static_cast<uint32_t>(CacheSizeRecords) : 1;
    const uint32_t buffer = BufferSizeClusters > 0 ? static_cast<uint32_t>(BufferSizeClusters) : 1;
    if (!NtLoadMftState(drive, window, buffer)) return false;
    if (ShowOnlyDeletedFiles)
        drive.NtBuildDeletedFilesTree(Status);
    else
        drive.NtBuildFilesTree(Status);
    return true;
}

bool VZ_SourceCache::AnalyseFat(VZPluginSlot* slot) {
    // The load shows no figures: the progress fields are published empty.
    if (Status) {
        Status->AbortByte = nullptr;
        Status->ProgressTotal = nullptr;
        Status->ProgressPosition = nullptr;
        Status->ProgressPublished = 1;
    }
    // The previous table is freed before the new one is loaded. The result is whether FatLoadTable
    // returned a table.
    std::free(slot->FatTable);
    slot->FatTable = slot->Drive.FatLoadTable();
    // Once per loaded table, not once per file: a recovery then asks it
    // nothing per cluster.
    slot->Crossings.Build(slot->Drive, slot->FatTable);
    return slot->FatTable != nullptr;
}

void VZ_SourceCache::CloseSlot(VZPluginSlot* slot) { slot->Close(); }

void VZ_SourceCache::ClearAll() {
    // Slots past Count are never touched. Closed slots stay allocated for reuse.
    for (int i = 0; i < Count; ++i)
        if (Slots[i]) CloseSlot(Slots[i].get());
    Count = 0;
    CurrentSlot = nullptr;
    CurrentDrive = nullptr;
    CurrentStore = nullptr;
}
