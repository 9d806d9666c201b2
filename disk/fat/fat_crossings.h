// Where the cluster chains of a FAT volume's files run into one another. A
// damaged table can link a cluster of one file to a cluster of another, so
// that both chains go on as one from there (fsck.fat calls such files
// cross-linked): from that cluster on, a file taken along its chain may hold
// the other file's data. Two kinds of cluster show it: one that two table
// entries link to, and one that the table links to while a listed file's
// entry names it as its first (a file's first cluster has no link in a
// sound table).
//
// The table is read once when it is loaded, and the entries of live folders
// are noted as folders are listed: a sound volume costs a bit per cluster
// and one test per listed entry, and a recovery asks nothing of it per
// cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VZ_Drive;

class FatCrossings {
public:
    // Reads every entry of the drive's loaded table; a NULL table links nothing.
    void Build(const VZ_Drive& drive, const uint8_t* table);
    void Clear();

    // Whether the folder whose first cluster is `folder` (0: the root) was
    // reached through live entries only. The entries of a deleted folder
    // are not noted: the clusters they name may belong to files written
    // since, whose chains would seem to cross them.
    bool IsLiveFolder(uint64_t folder) const;
    // A live entry of a live folder: `name` begins at cluster `first`.
    void NoteEntry(uint64_t first, const std::string& name, bool folder);

    struct Crossing {
        size_t index = 0;  // of the cluster in the chain
        // The listed file whose chain the chain joins; empty when no listed
        // file's chain is known to lead there.
        std::string with;
    };
    // The first of the `count` clusters of a live file's chain (its own first
    // cluster at index 0) at which it runs into another chain.
    std::optional<Crossing> FirstIn(const uint32_t* clusters, size_t count) const;

private:
    bool Linked(uint64_t cluster) const {
        return cluster < linked_.size() * 64 && (linked_[cluster / 64] >> (cluster % 64) & 1);
    }
    bool IsJoin(uint32_t cluster) const;
    // The listed file whose chain reaches `cluster` through the entry of a
    // cluster other than `from`; empty when none is known.
    std::string OwnerOf(uint32_t cluster, uint32_t from, uint32_t own) const;

    uint64_t lastCluster_ = 0;
    std::vector<uint64_t> linked_;  // a bit per cluster: some entry links to it
    std::vector<uint32_t> joins_;   // clusters two or more entries link to, in order
    // Only where the table has joins: for each cluster, one entry that links
    // to it (0: none), and for each join every one.
    std::vector<uint32_t> from_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> joinedFrom_;
    // Listed first clusters that an entry links to, and, where the table has
    // joins, those of every listed entry (to name the files whose chains meet).
    std::unordered_map<uint64_t, std::string> names_;
    std::unordered_set<uint64_t> liveFolders_;
};
