// The run of one single-threaded scan: the store of the scan type is listed
// again when it holds results, otherwise the source is read by the reader
// its file system calls for and the finds are registered.
#include <algorithm>
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "core/tavro/text/processing_time.h"
#include "disk/cache/scan_result.h"
#include "disk/items/item_manager.h"
#include "disk/source/source_end.h"
#include "platform/vcl/mainthread.h"
#include "scan/formatdb/format_db.h"
#include "scan/single/read_report.h"
#include "scan/single/scan_readers.h"
#include "scan/single/scan_settings.h"
#include "scan/single/scanner.h"
#include "scan/tasks/free_space_ops.h"

void TScanShaderProcessor::ReportError(int code) {
    // Errors that follow from a read past the buffer are part of the same no-find.
    if (code == kShaderErrReadOutside || ReadOutside) {
        ShaderEvaluator::ReportError(code);
        return;
    }
    TFastShaderProcessor::ReportError(code);
}

TScanner::TScanner() {
    Processor.TypePosition = 1;
    Processor.Owner = nullptr;
}

TScanner::~TScanner() { Formats.Clear(); }

bool TScanner::ExecuteScan(uint32_t type, VZPluginSlot* source, ThreadStatus* status) {
    if (WorkState == nullptr) {
        ReportError(this, "TScanner::ExecuteScan => ThreadStatus not defined");
        return false;
    }
    WorkState->store(1);
    Source = source;
    Status = status;
    if (source == nullptr || status == nullptr) {
        ReportError(this, "TScanner::ExecuteScan => the source or the status is missing");
        WorkState->store(2);
        return false;
    }
    VZ_Drive& drive = source->Drive;
    drive.Cancel.Clear();
    SectorSize = drive.BytesPerSector > 0 ? static_cast<uint32_t>(drive.BytesPerSector) : 512;
    PartitionStart = drive.StartSector * SectorSize;
    // What lies past the source reads as zeros: a file is never taken to go
    // on there, but it keeps the bytes of an image's partial last sector.
    const uint64_t reach = SourceReachBytes(drive);
    SourceEnd = PartitionStart > UINT64_MAX - reach ? UINT64_MAX : PartitionStart + reach;
    ScanType = type;
    switch (ChooseScanCallback(type)) {
        case ScanStart::Go:
            break;
        case ScanStart::EndOk:
            WorkState->store(2);
            return true;
        case ScanStart::EndFailed:
            WorkState->store(2);
            return false;
    }
    Store = source->Store(static_cast<int>(type));

    if (Store->Done && Rescan == 0) {
        // In the order a scan makes them: the rescan node, then the results.
        AddRescanNode();
        ListStoredResults();
        EndRun();
        return true;
    }
    // A rescan starts from nothing; a store that holds no results gets fresh blocks.
    Store->Reset();
    AddRescanNode();
    NameBuffer[0] = '\0';
    ExtensionBuffer[0] = '\0';
    FoundCounter = 0;
    NoExtensionName = NoExtensionFolderName();
    // Said once per scan; every find then takes the value the rule gives.
    if (type == SCAN_FORMATS)
        if (const ScanSetting size = ReadMaxFileSizeMb(); !size.Note.empty())
            StatusLogWarning(Status, size.Note.c_str());

    const int32_t recordSize = drive.MftRecordSize >= 256 && drive.MftRecordSize <= 65536
                                   ? drive.MftRecordSize
                                   : static_cast<int32_t>(kScanDefaultRecordSize);
    try {
        RecordBuffer.assign(static_cast<size_t>(recordSize) + 2 * static_cast<size_t>(SectorSize),
                            0);
    } catch (const std::bad_alloc&) {
        ReportError(
            this,
            g(46, "TScanner::ExecuteScan => Cannot allocate buffer for NTFS file record").c_str());
        Rescan = 0;
        WorkState->store(2);
        return false;
    }
    ReadSource();
    ShowGroupCaptions();
    RecordBuffer = std::vector<uint8_t>();
    Store->Done = 1;
    ReportReadEnd();
    EndRun();
    return true;
}

// Picks the buffer callback of the scan type and runs the steps that decide
// whether the scan goes on.
TScanner::ScanStart TScanner::ChooseScanCallback(uint32_t type) {
    switch (type) {
        case SCAN_NTFS_RECORDS:
            BufferCallback = &TScanner::NtSearchFileRecords;
            return ScanStart::Go;
        case SCAN_FAT_FOLDERS:
            BufferCallback = &TScanner::OnBufferFatFolderSearch;
            return ScanStart::Go;
        case SCAN_TEXT:
            BufferCallback = &TScanner::OnBufferTextSearch;
            return ScanStart::Go;
        case SCAN_FORMATS: {
            BufferCallback = &TScanner::OnBufferFormatSearch;
            TGenericScanResult* store = Source->Store(SCAN_FORMATS);
            InitFormats();
            if (FormatsMissing) return ScanStart::EndOk;
            bool answer = true;
            if ((!store->Done || Rescan) && ChooseFormats != nullptr)
                answer = ChooseFormats(ChooseFormatsContext, &Formats);
            if (Rescan && !answer) store->Reset();
            return answer ? ScanStart::Go : ScanStart::EndOk;
        }
        case SCAN_PARTITIONS: {
            const TreeNodeData* record = Status->CurrentNodeData;
            if (record == nullptr || (record->Source.Flags & (VZ_PHYSICAL | VZ_CDROM)) == 0) {
                ReportError(this,
                            "TScanner::ExecuteScan => Internal error. Partinion sscan must be "
                            "applied only for "
                            "physical volume, not logical!");
                return ScanStart::EndFailed;
            }
            PartitionDrive = record->Source.PhysicalNumber;
            PartitionFlags = record->Source.Flags;
            BufferCallback = &TScanner::OnBufferPartitionSearch;
            return ScanStart::Go;
        }
        default:
            ReportError(this, "TScanner::ExecuteScan => Unregistered scan type");
            return ScanStart::EndFailed;
    }
}

void TScanner::ListStoredResults() {
    Status->ReListing = 1;
    if (Store->Incomplete) StatusLogWarning(Status, IncompleteResultsNote().c_str());
    vcl::OnMainThread([this] {
        Store->Tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &TScanner::OnEnumItemsAddItem,
                                 this, 0);
    });
}

void TScanner::AddRescanNode() {
    vcl::OnMainThread([this] {
        if (Status->Tree == nullptr) return;
        TTreeNode* node = Status->Tree->Items->AddChild(
            Status->CurrentNode, GetCommandName(Status->ItemManager, CMD_RESCAN2));
        node->ImageIndex = -1;
        node->SelectedIndex = -1;
        TreeNodeData* record = CopyTreeNodeData(TreeNodeDataOf(Status->CurrentNode));
        if (record == nullptr) {
            ReportError(this,
                        g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
            return;
        }
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = CMD_RESCAN2;
        node->Data = record;
    });
}

void TScanner::ReadSource() {
    VZ_Drive* drive = &Source->Drive;
    // The multithreaded engine's default for this key holds for both engines.
    const bool skip = Settings::ReadBool(Settings::Keys::CoreGenericScanSkipOverBadSectors, false);
    SkipBadSectors = skip;
    SkippedRuns = 0;
    End = {ReadEnd::NotRead, 0, 0};
    // Said once per scan, as the multithreaded scan says it: the listing's
    // words, a warning.
    if (const std::string shortSource = ShortSourceScanText(*drive); !shortSource.empty())
        StatusLogWarning(Status, shortSource.c_str());
    // A start sector outside the source is refused before anything is read,
    // as the multithreaded scan refuses it: the report, then the setting. A
    // share is taken by the reader, of the clusters it lists.
    FirstSector = 0;
    Start = ReadStartFrom();
    if (Start.IsSector) {
        const ScanSetting sector =
            CheckStartSector(Start.Value, drive->TotalSectors, Start.Written);
        if (!sector.Note.empty()) {
            StatusLogError(Status,
                           StartSectorRefusedText(sector.Value, drive->TotalSectors).c_str());
            StatusLogWarning(Status, sector.Note.c_str());
            End = {ReadEnd::Refused, 0, 0};
            return;
        }
        FirstSector = static_cast<uint64_t>(sector.Value);
    }
    // A volume whose file system the listing could not read (or whose FAT
    // areas it could not place), or whose free clusters cannot be told, is
    // read whole: its deleted data may lie anywhere, and a record search
    // finds the records of $MFT itself.
    const FreeSpaceOps* ops = FreeSpaceOpsOf(drive->FileSystem);
    if (ops && !Source->FreeSpaceKnown()) {
        StatusLogWarning(Status, WholeVolumeText(WholeVolumeCause::FileSystemUnreadable).c_str());
        ops = nullptr;
    }
    if (ops) {
        if (ops->EnumFreeClusters(drive, Status, this, BufferCallback, this, Source->FatTable,
                                  skip) ||
            End.Why != ReadEnd::Unlisted)
            return;
        StatusLogWarning(Status, WholeVolumeText(WholeVolumeCause::FreeSpaceUnreadable).c_str());
    }
    RawScanDisk(drive, Status, this, BufferCallback, this,
                ReadSettingNumber(Settings::Keys::CoreGenericScanBufferSizeSectors, 16),
                ReadSettingNumber(Settings::Keys::CoreGenericScanBufferIndex, 0), skip);
}

bool TScanner::BeginAt(uint64_t totalSectors, uint64_t count,
                       const std::function<uint64_t(uint64_t index)>& sectorOf) {
    if (Start.Value == 0) return true;
    uint64_t index = 0;
    if (!Start.IsSector) {
        // In the multithreaded scan's words, of the same list.
        const ScanSetting share = CheckStartPercent(Start.Value, count, Start.Written);
        if (!share.Note.empty()) {
            const auto most = static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX));
            StatusLogError(Status, StartRefusedText(share.Value, most).c_str());
            StatusLogWarning(Status, share.Note.c_str());
            End = {ReadEnd::Refused, 0, 0};
            return false;
        }
        index = static_cast<uint64_t>(share.Value);
        // Past the last cluster nothing is read.
        FirstSector = index < count ? sectorOf(index) : totalSectors;
    }
    StatusLogWarning(Status, StartLineText(Start, FirstSector, totalSectors, index, count).c_str());
    return true;
}

void TScanner::EndRun() {
    Rescan = 0;
    WorkState->store(2);
    ShowProcessingTime(Status, " * second scan");
}

bool TScanner::InitFormats() {
    Formats.Clear();
    FormatsMissing = false;
    // The database is read from the program folder by path; the process's
    // current folder is left alone, as other threads may rely on it.
    const std::string folder = FormatDatabaseFolder();
    std::string why;
    const FormatDbStatus status = LoadFormatDatabase(folder, Formats, &why);
    if (status == FormatDbStatus::Loaded) return true;
    // Files that are there but cannot be used are not "not found": the line
    // after this one says what is wrong with them.
    if (status == FormatDbStatus::Missing)
        ReportError(this, g(45,
                            "TScanner::InitFormats => Formats not found. Please reinstall "
                            "application.")
                              .c_str());
    else
        ReportError(this, g(311, "TScanner::InitFormats => The formats cannot be loaded.").c_str());
    // The cause, in the words the multithreaded scan uses too.
    ReportError(this, FormatDbFailureText(status, why).c_str());
    Formats.Clear();
    FormatsMissing = true;
    return false;
}
