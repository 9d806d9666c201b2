/*
 * Converts each kind of ScanFind to and from the FoundItemMsg a window message carries, and builds
 * the captions of result groups. ToMessage visits the variant with Encoder, and the message's Name
 * and Key texts point into the find's strings. ReadFind picks the find kind from the scan type and
 * copies every text through Text. Its partition case undoes the drive/flags packing that Encoder
 * does.
 */
#include "scan/tasks/scan_find.h"

#include <cstdio>

#include "disk/cache/scan_result.h"
#include "disk/status/tree_node_data.h"

namespace ZEMTA {

namespace {

// The partition finder's key: the drive number above the low 16 bits of
// the source flags.
constexpr uint32_t kDriveShift = 16;

// A null pointer becomes an empty string, so a message without a name still reads.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

struct Encoder {
    FoundItemMsg operator()(const PartitionFind& f) const {
        FoundItemMsg m;
        // Drive 0x81 with flags 0x0003 gives key 0x00810003.
        m.Key = (static_cast<uint32_t>(f.Drive) << kDriveShift) | f.SourceFlags;
        m.Name = f.Label.c_str();
        m.Size = f.Length.value;
        m.Position = f.BootSector.value;
        return m;
    }
    FoundItemMsg operator()(const FolderFind& f) const {
        FoundItemMsg m;
        m.Name = f.Name.c_str();
        m.Position = f.Start.value;
        return m;
    }
    FoundItemMsg operator()(const FileRecordFind& f) const {
        FoundItemMsg m;
        // The key holds the extension's address, which ReadFind reads back only when the key is
        // nonzero.
        m.Key = reinterpret_cast<uintptr_t>(f.Extension.c_str());
        m.Name = f.Name.c_str();
        m.Size = f.Size.value;
        m.Position = f.Record.value;
        return m;
    }
    FoundItemMsg operator()(const FormatFind& f) const {
        FoundItemMsg m;
        // A format find carries no name, so Name stays null.
        m.Key = f.Slot;
        m.Size = f.Size.value;
        m.Position = f.Start.value;
        return m;
    }
};

}  // namespace

FoundItemMsg ToMessage(const ScanFind& find) { return std::visit(Encoder{}, find); }

std::string ResultGroupCaption(const std::string& folder, uint64_t finds) {
    return folder + " (" + std::to_string(finds) + ")";
}

std::string StoredGroupCaption(TGenericScanResult& store, uint32_t group,
                               const std::string& folder) {
    uint64_t finds = 0;
    // The callback adds one to the counter passed as context for each child of the group, and
    // returns true for every child.
    store.Tree.EnumChildren(
        group,
        [](void* context, uint32_t, TFoundFile*, uint32_t) {
            ++*static_cast<uint64_t*>(context);
            return true;
        },
        &finds, 0);
    return ResultGroupCaption(folder, finds);
}

std::string FolderFindName(units::Sectors first) {
    char name[32];
    // %08llu pads to at least eight digits; 32 bytes hold "Folder " plus the 20 digits of the
    // largest 64-bit value.
    std::snprintf(name, sizeof name, "Folder %08llu", static_cast<unsigned long long>(first.value));
    return name;
}

std::optional<ScanFind> ReadFind(const FoundItemMsg& item, int32_t scanType) {
    switch (scanType) {
        case SCAN_PARTITIONS: {
            const uint32_t key = item.KeyNumber();
            // Key 0x00810003 gives drive 0x81 (bits 16 to 23) and flags 0x0003 (the low 16 bits).
            return PartitionFind{units::Sectors{item.Position}, units::Sectors{item.Size},
                                 static_cast<uint8_t>(key >> kDriveShift),
                                 static_cast<uint16_t>(key), Text(item.Name)};
        }
        case SCAN_FAT_FOLDERS:
            return FolderFind{units::Bytes{item.Position}, Text(item.Name)};
        case SCAN_NTFS_RECORDS:
            return FileRecordFind{units::Bytes{item.Position}, units::Bytes{item.Size},
                                  Text(item.Name), item.Key != 0 ? Text(item.KeyText()) : ""};
        case SCAN_FORMATS:
            // A key beyond 32 bits names no slot; cut, it would name a wrong one.
            if (item.Key > UINT32_MAX) return std::nullopt;
            return FormatFind{item.KeyNumber(), units::Bytes{item.Position},
                              units::Bytes{item.Size}};
        default:
            // Any other scan type carries no finds.
            return std::nullopt;
    }
}

}  // namespace ZEMTA
