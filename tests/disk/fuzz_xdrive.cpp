// The engine's source reader on damaged input: the first sector of an image
// as its boot sector, and the input as a FILE record of a loaded NTFS volume
// whose attributes are searched, named and extracted.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "core/zemta/x_base.h"
#include "disk/ntfs/nt_types.h"
#include "disk/xdrive/x_drive.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

int Quiet(ZEMTA::UnicodeString, int) { return 0; }

// A 1 MiB NTFS volume: 4 KiB clusters, 1 KiB records, clusters of varied bytes.
ZEMTA::X_Drive* Volume() {
    // Built and loaded once per process, never freed, and shared by every input's record.
    static ZEMTA::X_Drive* drive = [] {
        std::vector<uint8_t> image(1 << 20);
        // Bytes from 512 on get a varied pattern; byte 513 gives 513*31 = 15903, which is 31 mod
        // 256. The seed read then replaces the first 512 bytes with its boot sector.
        for (size_t i = 512; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 12));
        std::ifstream seed(std::string(TROVEX_SEED_DIR) + "/boot_ntfs.bin", std::ios::binary);
        seed.read(reinterpret_cast<char*>(image.data()), 512);
        std::string path = testsupport::ScratchRoot() + "/volume.img";
        testsupport::WriteBytes(path, image);
        auto* d = new ZEMTA::X_Drive;
        VZ_Source s{path.data(), 0, 0, VZ_FILE, 0};
        // Every Record call needs a loaded volume, so a seed that fails to load stops the run.
        if (!d->LoadDisk(&s, 0)) std::abort();
        d->SkipBadSectors = 1;
        return d;
    }();
    return drive;
}

void BootSector(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(64 * 1024);
    // Up to 4096 input bytes start a 64 KiB image whose rest is zero.
    std::copy(data, data + std::min<size_t>(size, 4096), image.begin());
    std::string path = testsupport::ScratchRoot() + "/boot.img";
    testsupport::WriteBytes(path, image);
    ZEMTA::X_Drive d;
    VZ_Source s{path.data(), 0, 0, VZ_FILE, 0};
    if (d.LoadDisk(&s, 0)) {
        // The buffer is sized from the sector size the boot sector gave, so reading two sectors
        // stays inside it.
        std::vector<uint8_t> buffer(size_t(d.BytesPerSector) * 2);
        d.Read(buffer.data(), 2);
        d.Close();
    }
}

void Record(const uint8_t* data, size_t size) {
    ZEMTA::X_Drive* d = Volume();
    std::vector<uint8_t> record(1024);
    std::copy(data, data + std::min<size_t>(size, record.size()), record.begin());
    d->NtApplyFixups(record.data());
    char name[kNtEngineNameSize];
    d->NtGetFileName(record.data(), 0x30, name);
    for (uint32_t type : {0x80u, 0x30u, 0x20u}) {
        NtAttrSearch search;
        d->NtFindAttributes(record.data(), type, &search, nullptr);
        d->NtSelectAttribute(&search, type);
        // The first call asks only for the data size; the second extracts, returning -1 when no
        // block was made.
        d->NtAllocAndExtractAttribute(record.data(), type, &search, OA_GET_DATA_SIZE, nullptr);
        int64_t block = d->NtAllocAndExtractAttribute(record.data(), type, &search, 0, nullptr);
        if (block != -1) TAVRO::System::Memory::vfree(reinterpret_cast<void*>(block));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        // Runs once, before any vfree in Record.
        TAVRO::System::Memory::vinit();
        ZEMTAErrorHook = Quiet;
        return true;
    }();
    (void)ready;
    BootSector(data, size);
    Record(data, size);
    return 0;
}
