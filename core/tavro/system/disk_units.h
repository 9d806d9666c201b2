// Sectors, clusters and bytes as distinct types: a position or a length in
// one unit cannot be passed where another is meant, and turning one into
// another takes the size that links them.
#pragma once

#include <compare>
#include <cstdint>

namespace units {

template <class Unit>
struct Quantity {
    uint64_t value = 0;

    constexpr Quantity() = default;
    constexpr explicit Quantity(uint64_t v) : value(v) {}
    friend constexpr auto operator<=>(Quantity, Quantity) = default;
};

struct SectorUnit;
struct ClusterUnit;
struct ByteUnit;

// A sector number or a number of sectors.
using Sectors = Quantity<SectorUnit>;
// A cluster number or a number of clusters.
using Clusters = Quantity<ClusterUnit>;
// A byte offset or a number of bytes.
using Bytes = Quantity<ByteUnit>;

constexpr Bytes BytesOf(Sectors s, uint32_t bytesPerSector) {
    return Bytes{s.value * bytesPerSector};
}

// The sector a byte lies in; sector 0 when the sector size is not known.
constexpr Sectors SectorOf(Bytes b, uint32_t bytesPerSector) {
    return Sectors{bytesPerSector != 0 ? b.value / bytesPerSector : 0};
}

}  // namespace units
