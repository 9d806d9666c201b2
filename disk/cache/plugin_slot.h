// One slot of the source cache: an opened source, the identity it was asked
// for, its file-system tables once analysed, and one result store per scan
// type that yields files.
#pragma once

#include <cstdint>
#include <string>

#include "disk/cache/scan_result.h"
#include "disk/fat/fat_crossings.h"
#include "disk/source/vz_drive.h"
#include "disk/source/vz_source.h"

// Order of the stores in a slot, by scan type.
constexpr int kSlotStoreCount = 5;
constexpr int kSlotStoreScanTypes[kSlotStoreCount] = {4, 2, 1, 5, 6};

class VZPluginSlot : public VZ_Base {
public:
    VZPluginSlot();
    ~VZPluginSlot();
    VZPluginSlot(const VZPluginSlot&) = delete;
    VZPluginSlot& operator=(const VZPluginSlot&) = delete;

    // The done flag of the store of that scan type; any other type is
    // reported through GlobalErrorHandler and gives false.
    bool IsScanned(int scanType);
    // Whether the scans can take the volume's free space from its file
    // system: it was read, and (FAT) its fields place its areas where they
    // lie or one was taken from where the volume shows it.
    bool FreeSpaceKnown() const {
        return Analysed && Drive.FatPlace.kind != FatPlacement::Kind::Unknown;
    }
    // The store of a scan type (1, 2, 4, 5, 6), nullptr for any other value.
    TGenericScanResult* Store(int scanType);
    // Takes a copy of the source as the identity; the image path is the slot's own.
    void SetIdentity(const VZ_Source* source);
    // Closes the drive and releases its file-system tables and stores (the
    // identity stays, so a closed slot is simply never matched again).
    void Close();

    VZ_Drive Drive;
    VZ_Source Identity{};         // ImageFileName points into IdentityPath, or is NULL
    uint8_t* FatTable = nullptr;  // first FAT of an analysed FAT volume (C runtime heap)
    FatCrossings Crossings;       // where that table's chains run into one another
    uint8_t Analysed = 0;         // 1 when the file system was read (or there is none)
    uint8_t AnalysisTried = 0;    // 1 once an analysis ran, whatever its outcome
    TGenericScanResult Stores[kSlotStoreCount];

private:
    std::string IdentityPath;
    bool HasIdentityPath = false;
};
