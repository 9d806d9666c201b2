#include "disk/fat/fat_crossings.h"

#include <algorithm>
#include <optional>

#include "disk/fat/fat_entry.h"
#include "disk/source/vz_drive.h"

void FatCrossings::Clear() { *this = FatCrossings{}; }

void FatCrossings::Build(const VZ_Drive& drive, const uint8_t* table) {
    Clear();
    const std::optional<layout::FatWidth> fatWidth = FatWidthOf(drive.FileSystem);
    const uint64_t bytes = drive.FatTableBytes();
    const uint64_t entries = fatWidth ? FatEntriesIn(*fatWidth, bytes) : 0;
    if (!table || entries < 3) return;
    // A damaged boot sector can claim far more clusters than its table has
    // entries for; a cluster without an entry links nothing, and a chain
    // ends there.
    lastCluster_ = std::min(drive.FatMaxCluster(), entries - 1);
    if (lastCluster_ < 2 || lastCluster_ > UINT32_MAX) return;
    const auto last = static_cast<uint32_t>(lastCluster_);
    const int width = drive.FileSystem;
    auto entry = [&](uint64_t c) {
        return FatEntryAt(table, bytes, width, lastCluster_, static_cast<uint32_t>(c));
    };
    linked_.assign(lastCluster_ / 64 + 1, 0);
    // End-of-chain and bad marks, free entries and values off the volume
    // link nothing.
    for (uint64_t c = 2; c <= last; ++c) {
        const uint32_t next = entry(c);
        if (next < 2 || next > last) continue;
        if (Linked(next))
            joins_.push_back(next);
        else
            linked_[next / 64] |= uint64_t(1) << (next % 64);
    }
    if (joins_.empty()) return;
    std::sort(joins_.begin(), joins_.end());
    joins_.erase(std::unique(joins_.begin(), joins_.end()), joins_.end());
    // A damaged table: where the chains come from, to name the files that
    // meet. Four bytes a cluster, as much as a FAT32 table holds itself.
    from_.assign(size_t(last) + 1, 0);
    for (uint64_t c = 2; c <= last; ++c) {
        const uint32_t next = entry(c);
        if (next < 2 || next > last) continue;
        from_[next] = static_cast<uint32_t>(c);
        if (IsJoin(next)) joinedFrom_[next].push_back(static_cast<uint32_t>(c));
    }
}

bool FatCrossings::IsJoin(uint32_t cluster) const {
    return std::binary_search(joins_.begin(), joins_.end(), cluster);
}

bool FatCrossings::IsLiveFolder(uint64_t folder) const {
    return folder == 0 || liveFolders_.count(folder) > 0;
}

void FatCrossings::NoteEntry(uint64_t first, const std::string& name, bool folder) {
    if (first < 2 || first > lastCluster_) return;
    if (folder) liveFolders_.insert(first);
    if (Linked(first) || !joins_.empty()) names_.try_emplace(first, name);
}

std::string FatCrossings::OwnerOf(uint32_t cluster, uint32_t from, uint32_t own) const {
    const auto entries = joinedFrom_.find(cluster);
    if (entries == joinedFrom_.end()) return {};
    for (const uint32_t other : entries->second) {
        if (other == from) continue;
        // Back along the other chain to the first cluster of a listed file
        // (the nearest: a file whose chain runs into that one's as well is
        // further back), or to a cluster nothing links to, which no listed
        // file names. A chain that loops is left after as many steps as the
        // volume has clusters.
        uint64_t at = other;
        for (uint64_t steps = 0; steps <= lastCluster_ && at != own; ++steps) {
            if (const auto named = names_.find(at); named != names_.end()) return named->second;
            if (from_[at] == 0) break;
            at = from_[at];
        }
    }
    return {};
}

std::optional<FatCrossings::Crossing> FatCrossings::FirstIn(const uint32_t* clusters,
                                                            size_t count) const {
    // A sound table, whose listed files' first clusters nothing links to.
    if (joins_.empty() && names_.empty()) return std::nullopt;
    for (size_t k = 1; k < count; ++k) {
        const uint32_t c = clusters[k];
        if (!Linked(c)) continue;
        if (const auto named = names_.find(c); named != names_.end())
            return Crossing{k, named->second};
        if (IsJoin(c)) return Crossing{k, OwnerOf(c, clusters[k - 1], clusters[0])};
    }
    return std::nullopt;
}
