/*
 * Builds a small sparse FAT32 image file. It writes a boot sector from the struct's fields, then
 * the two reserved FAT entries and one end-of-chain entry for each used cluster into the first FAT
 * copy only. Finally it sets the file to its full size.
 */
#include "tests/support/fat32_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include "layout/le.h"

namespace fattest {

bool Fat32Volume::Write(const std::string& path, const std::vector<uint32_t>& used) const {
    uint8_t boot[512] = {};
    boot[0] = 0xEB;
    boot[1] = 0x58;
    boot[2] = 0x90;
    layout::PutLe16(boot + 0x0B, 512);
    boot[0x0D] = SectorsPerCluster;
    layout::PutLe16(boot + 0x0E, kReserved);
    boot[0x10] = 2;
    boot[0x15] = 0xF8;
    layout::PutLe32(boot + 0x20, TotalSectors);
    layout::PutLe32(boot + 0x24, SectorsPerFat);
    // The root directory starts at cluster 2.
    layout::PutLe32(boot + 0x2C, 2);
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
        // Entries 0 and 1 get 0x0FFFFFF8 and 0x0FFFFFF9. Every other listed cluster gets
        // 0x0FFFFFFF, so each used cluster is a one-cluster chain.
        layout::PutLe32(e, c < 2 ? 0x0FFFFFF8u | c : 0x0FFFFFFFu);
        // Entry c sits 4*c bytes into the first FAT, which starts right after the 32 reserved
        // sectors.
        ok = ok && ::pwrite(fd, e, 4, off_t(kReserved) * 512 + off_t(c) * 4) == 4;
    }
    // Extending with ftruncate writes nothing, so every byte not written above reads as zero.
    ok = ok && ::ftruncate(fd, off_t(TotalSectors) * 512) == 0;
    // The file is closed even after a failed write, and a close failure also makes the result
    // false.
    return ::close(fd) == 0 && ok;
}

}  // namespace fattest
