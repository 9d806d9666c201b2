// The record attached to every node of the drive tree, the item types and the
// command ids (which are also the scan types of the whole system).
#pragma once

#include <cstdint>

#include "disk/source/vz_source.h"

enum ItemTypeCode : int32_t {
    ITEM_TYPE_NEW = -1,  // only while a new record is being filled
    ITEM_TYPE_SOURCE = 0,
    ITEM_TYPE_COMMAND = 1,
    ITEM_TYPE_FOLDER = 2,         // made by VZ_ItemManager::AddChildItem
    ITEM_TYPE_RESULT_FOLDER = 3,  // made by VZ_ItemManager::AddChildItemEx
    ITEM_TYPE_GROUP = 4,
    ITEM_TYPE_SEPARATOR = 5,
};

// Command ids of the command nodes; 1, 2, 4, 5 and 6 are also the scan types.
enum CommandId : uint32_t {
    CMD_ADD_IMAGE = 0,
    CMD_NTFS_SCAN = 1,
    CMD_FAT_SCAN = 2,
    CMD_UPDATE_DRIVES = 3,
    CMD_GENERIC_SCAN = 4,
    CMD_TEXT_SEARCH = 5,
    CMD_PARTITION_SCAN = 6,
    CMD_RESCAN = 7,
    CMD_RESCAN2 = 8,
};

enum ScanType : int32_t {
    SCAN_NTFS_RECORDS = 1,
    SCAN_FAT_FOLDERS = 2,
    SCAN_FORMATS = 4,
    SCAN_TEXT = 5,
    SCAN_PARTITIONS = 6,
};

struct TreeNodeData {
    int32_t ItemType;
    VZ_Source Source;  // owns its own copy of ImageFileName (NULL when none)
    uint64_t
        Param;  // command id, group type, FAT first cluster, NTFS value or found-folder position
    int32_t ResultKind;  // 0 = folder of the source's own file system, else the ScanType
    intptr_t NodeIndex;  // NTFS folder: reference to its folder-tree node; result folder: 1-based
                         // node index
    int32_t FileSystem;  // FileSystemCode of the source as last listed; -1 until then
};
