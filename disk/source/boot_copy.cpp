#include "disk/source/boot_copy.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

using Key = std::tuple<uint8_t, uint32_t, uint64_t>;

// The kinds of source a node names; any other flag bit is no part of it.
constexpr uint32_t kSourceKinds = VZ_FILE | VZ_PHYSICAL | VZ_CDROM;

std::mutex& CopiesLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by CopiesLock().
std::map<Key, uint64_t>& Copies() {
    static std::map<Key, uint64_t> copies;
    return copies;
}

}  // namespace

void RememberBootCopy(uint8_t physicalNumber, uint32_t flags, uint64_t startSector,
                      uint64_t copyOffset) {
    std::lock_guard<std::mutex> hold(CopiesLock());
    Copies()[Key{physicalNumber, flags & kSourceKinds, startSector}] = copyOffset;
}

uint64_t BootCopyOffset(const VZ_Source& source) {
    // Only a volume on a disk is found by a search; an image holds one volume.
    if ((source.Flags & VZ_FILE) || !IsDeviceSource(source.Flags) || IsWholeDevice(source))
        return 0;
    std::lock_guard<std::mutex> hold(CopiesLock());
    const auto it =
        Copies().find(Key{source.PhysicalNumber, source.Flags & kSourceKinds, source.StartSector});
    return it == Copies().end() ? 0 : it->second;
}
