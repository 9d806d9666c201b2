// One opened source of the older engine: its handle, geometry, sector size,
// the file system found in its boot sector with copies of that sector, the
// sector reads every other disk operation uses, and the FAT and NTFS state.
// Sources are only ever read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "disk/fat/fat_placement.h"
#include "disk/ntfs/nt_cluster_claims.h"
#include "disk/ntfs/nt_fault.h"
#include "disk/source/boot_sector.h"
#include "disk/source/drive_geometry.h"
#include "disk/source/nt_node_tree.h"
#include "disk/source/vz_base.h"
#include "disk/source/vz_source.h"
#include "disk/status/thread_status.h"
#include "layout/boot_sector.h"
#include "platform/win32/files.h"
#include "platform/win32/types.h"

struct ShowProgressRecord;
struct PartitionEntry;
struct FatRecoverRequest;
struct FatChainSizes;
struct FatListParams;
struct FatFolderCursor;
template <typename T>
struct X_Array;
struct NtRunlistElement;
struct NtAttrSearch;
struct NtRecordLocator;
struct NtRecoverRequest;
struct NtExtractJob;
struct NtAttrListEntries;
struct VZ_ExtractParams;

constexpr uint32_t VZ_NAME_LIMIT = 400;
constexpr int VZ_PARTITION_TABLE_SIZE = 20;

bool IsWinNT();

// Where a keeping read put zeros. Only the first `Counted` bytes of the read
// count (a file's last sector is read whole, but its slack is not the file's).
struct VZ_ReadLoss {
    uint64_t Counted = UINT64_MAX;
    uint64_t Bytes = 0;           // counted bytes that are zeros
    uint64_t First = UINT64_MAX;  // offset of the first of them
    uint64_t End = UINT64_MAX;    // offset at which the source ends; UINT64_MAX: past the read
    void Add(uint64_t at, uint64_t bytes) {
        if (at >= Counted) return;
        bytes = bytes < Counted - at ? bytes : Counted - at;
        if (bytes == 0) return;
        if (at < First) First = at;
        Bytes += bytes;
    }
};

// The geometry fields (DriveGeometry) count clusters in 32 bits, as FAT does.
class VZ_Drive : public VZ_Base, public DriveGeometry<uint32_t> {
public:
    VZ_Drive();
    ~VZ_Drive();
    VZ_Drive(const VZ_Drive&) = delete;
    VZ_Drive& operator=(const VZ_Drive&) = delete;

    // --- Opening and reading -------------------------------------------------
    bool LoadDisk(const VZ_Source* source);
    // Releases the image-name copy, sets the file-system code to -1 and closes the handle.
    void Close();
    bool IsOpen() const { return Handle != nullptr; }
    bool EndsBeforeVolume() const { return VolumeSectors > TotalSectors; }
    bool ReadSectors(void* buffer, int count, int chunk, bool progress);
    bool ReadBytes(void* buffer, int64_t size, int chunk, bool progress);
    // One read of any length at the current position; a short read zeroes the rest.
    bool ReadRaw(uint8_t* buffer, uint64_t bytes);
    // Reads `bytes` at a byte offset from the start sector without moving the
    // file position and without a report. A sector that cannot be read, or
    // that lies past the source's end, becomes zeros; the rest is kept.
    // Returns the bytes that became zeros; the first error stays the thread's
    // last error (ERROR_HANDLE_EOF for the end of the source).
    uint64_t ReadKeeping(uint64_t offset, uint8_t* buffer, uint64_t bytes);
    // The same, noting in `loss` where the zeros lie (offsets of the read).
    uint64_t ReadKeeping(uint64_t offset, uint8_t* buffer, uint64_t bytes, VZ_ReadLoss& loss);
    // Adds to the progress position and shows it when a progress record is attached.
    void AdvanceProgress(uint64_t bytes);
    // Shows the progress position and maximum on the attached record, if any;
    // jobs of 2 GiB and more scaled into the bar's int range.
    void ShowProgress();
    bool InitSecurityAttributes();
    bool MakeOpenString(const VZ_Source* source);
    int DetectSectorSize(void* buffer);
    bool ReadBootSectorAndDetectFileSystem();
    // Steps of LoadDisk after the open: boot sector, size checks, start position.
    bool OpenAndMeasure();
    // Positions the source at an absolute byte offset of the device or image.
    bool SeekToByte(uint64_t offset);
    // Positions the source at a sector counted from the partition start.
    bool SeekToSector(uint64_t sector);
    // Bytes of the opened device or image, 0 when unknown.
    uint64_t QuerySourceBytes();

    // --- Boot-sector fields (from the copies; the others are DriveGeometry's) ----
    uint32_t FatSectorsPerFat() const;  // 16-bit field on FAT12/16, 32-bit on FAT32
    uint32_t FatRootCluster() const;
    uint64_t FatRootDirSectors() const;                 // rounded up
    uint64_t FatFirstRootSector() const;                // reserved + FATs x sectors per FAT
    uint64_t FatFirstDataSector() const;                // D
    uint64_t FatClusterSector(uint64_t cluster) const;  // where a cluster (2 or more) starts
    uint64_t FatTableBytes() const;                     // bytes of one FAT copy
    uint64_t FatMaxCluster() const;                     // highest cluster number of the data area
    layout::FatGeometry FatGeometry() const;
    // Where the volume's tables, root and data area lie, judged once when a
    // FAT volume is opened: a corrected field is already in FatFields (and in
    // the cluster sizes), so that every read places clusters alike.
    FatPlacement FatPlace;
    void FatSettlePlacement();

    // --- Partition table -------------------------------------------------------
    bool UpdateExistingPartitionsList(ThreadStatus* status, PartitionEntry* table);

    // --- FAT -----------------------------------------------------------------------
    // The first copy of the table, FatTableBytes() bytes from the C runtime heap
    // (the receiver frees it); NULL when it cannot be read.
    uint8_t* FatLoadTable();
    uint32_t FatGetEntry(const uint8_t* table, uint32_t cluster) const;
    bool GotoCluster(uint64_t cluster);
    bool FatGotoRootDirectory();
    bool FatBuildClusterChain(FatRecoverRequest* request, X_Array<uint32_t>* list,
                              FatChainSizes* sizes);
    uintptr_t FatRecoverFile(FatRecoverRequest* request, X_Array<uint32_t>* list,
                             FatChainSizes* sizes);
    bool FatListDirectory(FatListParams* params, ThreadStatus* status);
    uint32_t GetEntryFirstCluster(const uint8_t* entry);
    // Steps of the folder listing over its cursor.
    bool FatReadFolderPiece(FatFolderCursor& cursor, uint64_t sector, uint64_t sectors,
                            size_t entryLimit);
    bool FatNextFolderCluster(const uint8_t* table, FatFolderCursor& cursor);
    bool FatNextFoundCluster(const uint8_t* inUse, FatFolderCursor& cursor, bool& refused);

    // --- NTFS (pointer-or-status results are pointer-sized) -------------------------
    static bool NtApplyFixups(uint8_t* record, size_t size);
    // One LZNT1 compression unit (lznt1.h): 0, or -1 for bad data. The
    // compressed walk of an extraction decodes through it.
    static int NtDecompressLZNT1(uint8_t* destination, uint32_t destinationSize,
                                 const uint8_t* source, uint32_t sourceSize,
                                 size_t* produced = nullptr);
    bool NtReadRecordAt(NtRecordLocator* where, uint8_t* record);
    uint8_t* NtGetMftRecord(uint32_t number);
    void NtFindAttributes(uint8_t* record, uint32_t type, NtAttrSearch* search,
                          VZ_ExtractParams* filter);
    uintptr_t NtSelectAttribute(NtAttrSearch* search, uint32_t type);
    uintptr_t NtGetFileName(uint8_t* record, uint32_t type, char* name);
    // The same search in the MFT record of that number, through the record
    // window, without a name: kNtNotFileRecord for a number not below the
    // record count or a record that is missing or no FILE record.
    uintptr_t NtGetRecordAttribute(uint32_t number, uint32_t type);
    bool NtCollectAttributeList(uint8_t* record, uint32_t type, NtAttrListEntries* out);
    NtRunlistElement* NtBuildRunlistFromList(uint8_t* record, uint32_t type,
                                             NtAttrListEntries* list);
    int64_t NtAllocAndExtractAttribute(uint8_t* record, uint32_t type, NtAttrSearch* search,
                                       uint8_t flags, VZ_ExtractParams* params);
    bool NtExtractNonResident(NtExtractJob* job);
    bool NtBuildDeletedFilesTree(ThreadStatus* status);
    bool NtBuildFilesTree(ThreadStatus* status);
    void NtListFolder(ThreadStatus* status, bool rootFlag);
    uintptr_t NtRecoverFile(NtRecoverRequest* request);

    // --- General fields ----------------------------------------------------------------
    uint32_t TransferCount = 0;
    uint64_t ProgressMax = 0;
    uint64_t ProgressPos = 0;
    SECURITY_DESCRIPTOR SecurityDescriptor{};
    SECURITY_ATTRIBUTES SecurityAttributes{};
    HANDLE Handle = nullptr;
    VZ_Source Source{};
    SECURITY_ATTRIBUTES* SecurityAttributesPtr = nullptr;
    ShowProgressRecord* Progress = nullptr;
    CancelFlag Cancel;  // raised by the Cancel button while a loop pumps messages
    uint32_t NameLimit = VZ_NAME_LIMIT;
    char* NameBuffer = nullptr;
    int32_t FileSystem = FS_NOT_LOADED;
    std::string OpenString;  // any path fits
    char NumberText[16] = {};
    uint64_t InSectorOffset = 0;
    uint32_t RawScanIndex = 0;  // buffer index of the scans' raw reader

    // --- NTFS state ------------------------------------------------------------------
    uint8_t* NtRecordBuffer = nullptr;
    uint8_t* NtMftRecord0 = nullptr;
    NtRunlistElement* NtMftRunlist = nullptr;
    uint32_t NtWindowClusters = 0;
    uint32_t NtWindowRemainder = 0;
    uint32_t NtBufferBytes = 0;
    uint8_t* NtWindowBuffer = nullptr;
    uint32_t NtRequestedRecord = 0;
    uint32_t NtSkipClusters = 0;
    uint32_t NtClustersLeft = 0;
    uint32_t NtWindowStart = 0xFFFFFFFFu;
    uint32_t NtBufferSize = 0;
    uint32_t NtWindowRecords = 0;
    ProgressCounter NtRecordCount;
    uint8_t* NtWindowCursor = nullptr;
    TNodeTree NtTree{};
    uint16_t NtFirstAttrOffset = 0;
    uint8_t* NtNameValue = nullptr;
    uint8_t* NtCurrentAttr = nullptr;
    char16_t NtWideName[256] = {};
    ProgressCounter NtTreeIndex;
    ProgressCounter NtListingTotal;
    ProgressCounter NtListingPosition;
    int32_t NT_Delta = 0;
    // Runs of MFT records (first, last) that could not be read: never read
    // again and reported once (disk/ntfs).
    std::vector<std::pair<uint32_t, uint32_t>> NtBadRecords;
    // MFT records read torn from the volume (number, first torn stride),
    // sorted: a tear shows only before the fixups are applied (disk/ntfs).
    std::vector<std::pair<uint32_t, uint32_t>> NtTornRecords;
    // MFT records marked BAAD that were met, by number, with what came of
    // each (a layout::MftBadMark) and whether a line has named it: each is
    // named once (disk/ntfs).
    struct NtMarkedRecord {
        uint32_t number = 0;
        uint8_t mark = 0;
        bool named = false;
    };
    std::vector<NtMarkedRecord> NtMarkedRecords;
    // MFT records found damaged on the way to a file's name, data or
    // attribute list, with what is wrong and what came of the file, and
    // whether a line has named it: each once (disk/ntfs/nt_record_damage.h).
    struct NtDamagedRecord {
        uint32_t number = 0;
        uint8_t kind = 0;  // NtDamageKind
        NtFault fault;     // what is wrong with a file's record, where its diagnosis tells
        // Where an attribute list's runs begin or end, or the figures of its
        // broken entry (NtDamageKind).
        uint64_t value = 0, clusters = 0;
        uint32_t namesFromIndex = 0;  // names its folders' indexes gave it beside its list
        std::string shownAs;          // the name the listing shows it by; "" when its own
        bool named = false;
    };
    std::vector<NtDamagedRecord> NtDamagedRecords;
    // The volume's $Bitmap, read when a deleted file's clusters are first
    // judged by it and kept until the MFT state goes
    // (disk/ntfs/nt_volume_bitmap.h); one that cannot be read is not read
    // again, and each file it leaves unjudged carries the volume's note.
    enum : uint8_t { NtBitmapNotRead, NtBitmapRead, NtBitmapUnreadable };
    uint8_t NtBitmapState = NtBitmapNotRead;
    std::vector<uint8_t> NtBitmap;
    // What every record of $MFT claims through its runs, gathered when a
    // file's clusters are first judged by it and kept beside the bitmap
    // until the MFT state goes (disk/ntfs/nt_volume_claims.h); claims that
    // cannot be gathered are not tried again, and each file judged without
    // them carries the volume's note.
    enum : uint8_t { NtClaimsNotGathered, NtClaimsGathered, NtClaimsUnknown };
    uint8_t NtClaimsState = NtClaimsNotGathered;
    NtClusterClaims NtClaims;

    // --- FAT state ---------------------------------------------------------------------
    uint8_t ListingFixedRoot = 0;
};
