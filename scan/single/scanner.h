// The single-threaded scan: one TScanner per run ties a source's cache slot,
// the result store of the scan type, a reader chosen by the file system, the
// buffer callback of the scan type and the registration of finds together.
// It runs on the TGenScan thread; every drive-tree and file-list operation
// is carried to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/cache/plugin_slot.h"
#include "disk/cache/scan_result.h"
#include "disk/status/thread_status.h"
#include "platform/win32/types.h"
#include "scan/dshader/shader_processor.h"
#include "scan/formatdb/format_store.h"
#include "scan/single/scan_settings.h"

class TScanner;

// Called by a reader for every buffer it reads: the context, the scanner, the
// buffer, its number of sectors and the device byte position of its first
// byte (partition start included). False asks the reader to stop.
using TScanBufferCallback = bool (*)(void* context, TScanner* scanner, uint8_t* buffer,
                                     int32_t sectors, uint64_t position);
// Offers the format table to the user; true when the formats now marked
// Selected are to be scanned, false when the user cancelled.
using TChooseFormatsCallback = bool (*)(void* context, TFormatStore* formats);

// Sizes of the current-find buffers.
inline constexpr size_t kScanNameBufferSize = 500;
inline constexpr size_t kScanExtensionBufferSize = 50;
// Record size taken for the record search when the source has none of its own
// (a FAT volume or a source without a file system).
inline constexpr uint32_t kScanDefaultRecordSize = 1024;

// How often, at most, the captions of the result groups follow the count of
// their finds while a scan registers them.
inline constexpr uint32_t kGroupCaptionsMs = 250;

// Result-folder and partition images of the drive tree.
inline constexpr int kScanImageNoIcon = 38;
inline constexpr int kScanImageFatFolder = 34;
inline constexpr int kScanImagePartition = 27;

// The scan's D-Shader processor: a script error is shown in its box, but a
// data read that would leave the scan buffer only marks the evaluation (it
// counts as no find), so the end of a buffer never floods the user with boxes.
class TScanShaderProcessor : public TFastShaderProcessor {
public:
    void ReportError(int code) override;
};

class TScanner {
public:
    TScanner();
    ~TScanner();
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    // Runs one scan; false when it does not start or its record buffer
    // cannot be had. The work state is 2 at the end of every path that has one.
    bool ExecuteScan(uint32_t type, VZPluginSlot* source, ThreadStatus* status);
    // Loads the format database of the program folder into Formats. Missing
    // files are reported; FormatsMissing then tells the scan to end.
    bool InitFormats();

    // Registration of the current find (finds.cpp).
    void RegisterFileGeneric();
    uint32_t GetHiveByExt();
    static bool OnEnumHivesCompare(void* context, uint32_t index, TFoundFile* node, uint32_t arg);
    static bool OnEnumItemsAddItem(void* context, uint32_t index, TFoundFile* node, uint32_t arg);

    // Buffer callbacks of the scan types.
    static bool OnBufferFormatSearch(void* context, TScanner* scanner, uint8_t* buffer,
                                     int32_t sectors, uint64_t position);
    static bool OnBufferFatFolderSearch(void* context, TScanner* scanner, uint8_t* buffer,
                                        int32_t sectors, uint64_t position);
    static bool OnBufferPartitionSearch(void* context, TScanner* scanner, uint8_t* buffer,
                                        int32_t sectors, uint64_t position);
    static bool OnBufferTextSearch(void* context, TScanner* scanner, uint8_t* buffer,
                                   int32_t sectors, uint64_t position);
    static bool NtSearchFileRecords(void* context, TScanner* scanner, uint8_t* buffer,
                                    int32_t sectors, uint64_t position);
    // Per-hit callback of the record search; always goes on.
    static int OnFileRecordFound(uint32_t offset);

    // Sets the current find's name and extension, cut to their buffers on a
    // character boundary.
    void SetFoundName(const std::string& name);
    void SetFoundExtension(const std::string& extension);

    // --- Working state, in the order of a run ---------------------------------
    VZPluginSlot* Source = nullptr;
    uint32_t SectorSize = 0;
    uint32_t ScanType = 0;
    TGenericScanResult* Store = nullptr;
    ThreadStatus* Status = nullptr;
    TScanShaderProcessor Processor;
    TFormatStore Formats;
    std::atomic<uint32_t>* WorkState = nullptr;

    // Current find.
    uint64_t FoundCounter = 0;
    uint64_t FoundStart = 0;
    uint64_t FoundSize = 0;
    char NameBuffer[kScanNameBufferSize] = {};
    char ExtensionBuffer[kScanExtensionBufferSize] = {};
    // The result folder of finds without an extension, in the language of
    // the run's start.
    std::string NoExtensionName = kNoExtensionFolder;
    uint32_t PartitionDrive = 0;
    uint32_t PartitionFlags = 0;
    std::string PartitionCaption;
    FILETIME FoundTimes[3] = {};

    // Shows the number of finds in the caption of every result group of
    // this run whose count changed since it was last shown (main thread).
    // Registration does so at most every kGroupCaptionsMs; the end of the
    // run does it once more.
    void ShowGroupCaptions();

    // Registration's working fields.
    TFoundFile Scratch{};
    uint32_t HiveIndex = 0;
    uint32_t LastNewIndex = 0;
    int32_t IconIndex = 0;
    vcl::TTreeNode* LastNode = nullptr;

    // Record search.
    std::vector<uint8_t> RecordBuffer;
    uint64_t RecordPosition = 0;
    uint64_t BufferPosition = 0;
    const uint8_t* BufferStart = nullptr;
    char RecordSignature[6] = "FILE0";

    uint8_t Rescan = 0;
    uint64_t PartitionStart = 0;
    TChooseFormatsCallback ChooseFormats = nullptr;
    void* ChooseFormatsContext = nullptr;

    // The reader's published counters: they outlive the reader call, so the
    // progress display may poll them until the scan ends.
    ProgressCounter ProgressTotal;
    ProgressCounter ProgressPosition;

    // How the reader ended: the sector of the source (counted from its start)
    // where an early end happened, and the system's code of an unreadable one.
    // Unlisted: a free-space reader could not tell which clusters are free,
    // and read nothing. Refused: the start setting lies outside the source.
    enum class ReadEnd : uint8_t {
        Complete,
        Cancelled,
        Stopped,
        Unreadable,
        NotRead,
        Unlisted,
        Refused
    };
    struct ReadOutcome {
        ReadEnd Why = ReadEnd::Complete;
        uint64_t Sector = 0;
        DWORD Error = 0;
    };
    ReadOutcome End;
    // Whether unreadable sectors are read as zeros, and the runs of them
    // that the reader read so.
    bool SkipBadSectors = false;
    uint32_t SkippedRuns = 0;
    // "Core.GenericScan.StartFrom" as the scan read it, and the sector of the
    // source (counted from its start) before which the readers hand nothing
    // on: the cluster or buffer that holds it is handed on from it.
    StartFrom Start;
    uint64_t FirstSector = 0;
    // Takes the start setting on the reader's list of `count` clusters, the
    // index-th of which starts at `sectorOf(index)` of the source: a share of
    // the list sets FirstSector; then the line that says where the scan
    // starts. False when the share lies outside the list: the report and the
    // setting are said, and End is Refused.
    bool BeginAt(uint64_t totalSectors, uint64_t count,
                 const std::function<uint64_t(uint64_t index)>& sectorOf);
    // Device byte position where the scanned source ends: no find runs past it.
    uint64_t SourceEnd = UINT64_MAX;

    // Set by InitFormats when the database cannot be used at all.
    bool FormatsMissing = false;
    TScanBufferCallback BufferCallback = nullptr;

private:
    // A result group of format or file-record finds made by this run.
    struct Group {
        uint32_t Hive = 0;
        std::string Folder;
        uint64_t Finds = 0;
        uint64_t Shown = 0;  // the count its caption shows
    };
    // Counts a find filed under `hive`; shows the count of a new group at
    // once and the others now and then, as each caption update costs a
    // call on the main thread.
    void CountInGroup(uint32_t hive);
    std::vector<Group> groups_;
    uint32_t captionsShownAt_ = 0;

    enum class ScanStart { Go, EndOk, EndFailed };
    ScanStart ChooseScanCallback(uint32_t type);
    void ListStoredResults();
    void AddRescanNode();
    void ReadSource();
    // The message-list line on how the reading ended; marks an early end.
    void ReportReadEnd();
    void EndRun();
    vcl::TTreeNode* AddPartitionSourceNode(const std::string& caption, uint32_t drive,
                                           uint32_t flags, uint64_t sector);
    uint32_t NewHive();
    uint32_t FindMatchingHive();
    void AddToHive(bool withExtension, bool withTimes);
    void RegisterPartition();
    void ShowFolderRow(const char* text, vcl::TTreeNode* node, uint8_t deleted, int image);
    void ExpandCurrentNode();
};
