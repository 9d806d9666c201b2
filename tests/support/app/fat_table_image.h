// A fixture FAT image's bytes, read whole, with the places its boot sector
// gives, to be patched by the recovery tests: its table entries (every
// copy), its root's entries, its clusters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/fixtures.h"

namespace apptest {

// A fixture FAT image of any width, with its table (every copy), its root's
// entries and its clusters, to be patched.
struct FatTableImage {
    std::vector<uint8_t> bytes;
    int bits;
    uint64_t bps = 0, spc = 0, reserved = 0, fats = 0, perFat = 0, root = 0, data = 0;
    uint32_t lastCluster = 0;

    FatTableImage(const std::string& volume, int width)
        : bytes(testsupport::ReadBytes(fixtures::PathOf(volume + ".img"))), bits(width) {
        bps = Le(11, 2);
        spc = bytes[13];
        reserved = Le(14, 2);
        fats = bytes[16];
        perFat = Le(22, 2) ? Le(22, 2) : Le(36, 4);
        root = reserved + fats * perFat;  // the fixed root, or the data area of FAT32
        data = root + (Le(17, 2) * 32 + bps - 1) / bps;
        const uint64_t total = Le(19, 2) ? Le(19, 2) : Le(32, 4);
        lastCluster = uint32_t((total - data) / spc + 1);
    }
    uint64_t Le(size_t at, size_t n) const {
        uint64_t v = 0;
        for (size_t i = n; i-- > 0;) v = v << 8 | bytes[at + i];
        return v;
    }
    // The entry with this 8.3 name ("BIG     BIN", or "\xE5ONE    TXT" for a
    // deleted one): the fixtures' root is the first folder after the tables.
    size_t Entry(const std::string& name) const {
        auto same = [](char a, uint8_t b) { return uint8_t(a) == b; };
        for (size_t at = root * bps; at + 32 <= bytes.size(); at += 32)
            if (std::equal(name.begin(), name.end(), bytes.begin() + long(at), same)) return at;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    uint32_t FirstCluster(const std::string& name) const {
        const size_t at = Entry(name);
        return uint32_t(Le(at + 26, 2) | (bits == 32 ? Le(at + 20, 2) << 16 : 0));
    }
    void SetFirstCluster(const std::string& name, uint32_t cluster) {
        const size_t at = Entry(name);
        bytes[at + 26] = uint8_t(cluster);
        bytes[at + 27] = uint8_t(cluster >> 8);
        if (bits == 32) {
            bytes[at + 20] = uint8_t(cluster >> 16);
            bytes[at + 21] = uint8_t(cluster >> 24);
        }
    }
    uint32_t EndOfChain() const { return bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF; }
    uint32_t Next(uint32_t cluster) const {
        const size_t table = size_t(reserved * bps);
        if (bits != 12)
            return uint32_t(Le(table + cluster * size_t(bits / 8), size_t(bits / 8))) & 0x0FFFFFFF;
        const uint32_t word = uint32_t(Le(table + cluster * 3 / 2, 2));
        return cluster & 1 ? word >> 4 : word & 0xFFF;
    }
    void SetNext(uint32_t cluster, uint32_t value) {
        for (uint64_t copy = 0; copy < fats; ++copy) {
            const size_t table = size_t((reserved + copy * perFat) * bps);
            if (bits == 12) {
                const size_t at = table + cluster * 3 / 2;
                uint32_t word = uint32_t(Le(at, 2));
                word = cluster & 1 ? (word & 0x000F) | value << 4 : (word & 0xF000) | value;
                bytes[at] = uint8_t(word);
                bytes[at + 1] = uint8_t(word >> 8);
            } else {
                const size_t at = table + cluster * size_t(bits / 8);
                for (int i = 0; i < bits / 8; ++i)
                    bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
            }
        }
    }
    std::vector<uint8_t>::iterator Cluster(uint32_t cluster) {
        return bytes.begin() + long((data + (cluster - 2) * spc) * bps);
    }
};

}  // namespace apptest
