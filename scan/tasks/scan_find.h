// A find as a typed record, one kind per finder, and its adapters to and
// from the pointer-sized FoundItemMsg that crosses the window message. Only
// the adapters know which message field carries what for which finder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/tavro/system/disk_units.h"
#include "scan/tasks/task_messages.h"

struct TGenericScanResult;

namespace ZEMTA {

// A boot sector of a lost partition on the scanned source.
struct PartitionFind {
    units::Sectors BootSector;  // on the opened source: the unit of the node it opens
    units::Sectors Length;      // the partition's sectors, as its boot sector says
    uint8_t Drive = 0;          // physical number of the scanned disk
    uint16_t SourceFlags = 0;   // low 16 bits of the scanned source's flags
    std::string Label;
};

// The first cluster of a lost FAT folder.
struct FolderFind {
    units::Bytes Start;  // from the partition start
    std::string Name;
};

// An NTFS file record found anywhere in the scanned clusters.
struct FileRecordFind {
    units::Bytes Record;  // from the partition start
    units::Bytes Size;    // of the file's data
    std::string Name;
    std::string Extension;
};

// A sector that starts a file of a known format.
struct FormatFind {
    uint32_t Slot = 0;   // of the format record in the format table
    units::Bytes Start;  // from the partition start
    units::Bytes Size;
};

using ScanFind = std::variant<PartitionFind, FolderFind, FileRecordFind, FormatFind>;

// The captions of the result groups, the same for both engines: a group of
// format or file-record finds shows its folder name and how many finds it
// holds so far ("jpg (3)"); a lost FAT folder is named by its first sector
// on the partition, eight digits at least ("Folder 00004096").
std::string ResultGroupCaption(const std::string& folder, uint64_t finds);
std::string FolderFindName(units::Sectors first);
// The caption of a group stored at node `group` of a result store, counted
// from the finds the store holds under it: what every listing of stored
// results shows, so that the caption stays what the scan left.
std::string StoredGroupCaption(TGenericScanResult& store, uint32_t group,
                               const std::string& folder);

// The message form of a find; its texts point into `find`, which must
// outlive it.
FoundItemMsg ToMessage(const ScanFind& find);

// The find a message of a scan of `scanType` carries (the scan types of
// disk/status/tree_node_data.h); nothing for a scan type without finds.
// The texts are copied, so the record outlives the message.
std::optional<ScanFind> ReadFind(const FoundItemMsg& item, int32_t scanType);

}  // namespace ZEMTA
