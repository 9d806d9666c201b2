#include "disk/cache/plugin_slot.h"

#include <cstdlib>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_volume.h"

VZPluginSlot::VZPluginSlot() {
    Identity.DriveLetter = 0xFF;
    Identity.PhysicalNumber = 0xFF;
}

VZPluginSlot::~VZPluginSlot() { Close(); }

TGenericScanResult* VZPluginSlot::Store(int scanType) {
    for (int i = 0; i < kSlotStoreCount; ++i)
        if (kSlotStoreScanTypes[i] == scanType) return &Stores[i];
    return nullptr;
}

bool VZPluginSlot::IsScanned(int scanType) {
    TGenericScanResult* store = Store(scanType);
    if (!store) {
        CallGlobalErrorHandler("VZPluginSlot::IsScanned => itemID_Flags=? (unknown scan type)", 0);
        return false;
    }
    return store->Done != 0;
}

void VZPluginSlot::SetIdentity(const VZ_Source* source) {
    Identity = *source;
    HasIdentityPath = source->ImageFileName != nullptr;
    IdentityPath = HasIdentityPath ? source->ImageFileName : "";
    Identity.ImageFileName = HasIdentityPath ? IdentityPath.data() : nullptr;
}

void VZPluginSlot::Close() {
    Drive.Close();
    // Released tables are cleared with their pointers, so a reload of the
    // slot never reaches freed memory. Whatever the volume now holds, MFT
    // state an earlier load left behind goes too.
    NtReleaseMftState(Drive);
    std::free(FatTable);
    FatTable = nullptr;
    Crossings.Clear();
    Analysed = 0;
    AnalysisTried = 0;
    for (TGenericScanResult& store : Stores) store.Empty();
}
