// A FAT32 volume written byte by byte into a sparse image: 512-byte sectors,
// 32 reserved sectors, two FAT copies, every cluster free but the ones given
// as used. Only the boot sector and the used entries of the first FAT copy
// are written; the rest of the file is a hole that reads as zeros.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ttest {

struct Fat32Volume {
    uint32_t TotalSectors = 0;
    uint8_t SectorsPerCluster = 1;
    uint32_t SectorsPerFat = 0;
    static constexpr uint16_t kReserved = 32;

    // Clusters 2 .. Clusters() + 1 lie on the volume.
    uint64_t Clusters() const {
        return (TotalSectors - kReserved - 2ull * SectorsPerFat) / SectorsPerCluster;
    }
    // The volume with the given clusters marked used (end of chain).
    bool Write(const std::string& path, const std::vector<uint32_t>& used) const {
        uint8_t boot[512] = {};
        boot[0] = 0xEB;
        boot[1] = 0x58;
        boot[2] = 0x90;
        Put16(boot + 0x0B, 512);
        boot[0x0D] = SectorsPerCluster;
        Put16(boot + 0x0E, kReserved);
        boot[0x10] = 2;
        boot[0x15] = 0xF8;
        Put32(boot + 0x20, TotalSectors);
        Put32(boot + 0x24, SectorsPerFat);
        Put32(boot + 0x2C, 2);
        for (int i = 0; i < 8; ++i) boot[0x52 + i] = static_cast<uint8_t>("FAT32   "[i]);
        boot[510] = 0x55;
        boot[511] = 0xAA;
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = ::pwrite(fd, boot, sizeof boot, 0) == sizeof boot;
        std::vector<uint32_t> entries = used;
        entries.push_back(0);
        entries.push_back(1);
        for (uint32_t c : entries) {
            uint8_t e[4];
            Put32(e, c < 2 ? 0x0FFFFFF8u | c : 0x0FFFFFFFu);
            ok = ok && ::pwrite(fd, e, 4, off_t(kReserved) * 512 + off_t(c) * 4) == 4;
        }
        ok = ok && ::ftruncate(fd, off_t(TotalSectors) * 512) == 0;
        return ::close(fd) == 0 && ok;
    }

private:
    static void Put16(uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    static void Put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

}  // namespace ttest
