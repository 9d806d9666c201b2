// Fuzz target for the buffer callbacks of the single-threaded scan: the input
// is a buffer of whole sectors (padded), handed to the format search (with
// formats whose signatures and scripts read around the sector), the FAT
// folder search and the partition search. Finds go to a store; the drive
// tree is absent, so only the store is filled.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "platform/win32/hooks.h"
#include "scan/formatdb/format_db.h"
#include "scan/single/scanner.h"
#include "tests/support/format_db_builder.h"

namespace {

void LoadFormats(TFormatStore& store) {
    testdb::Builder db;
    db.Add({.name = "Any",
            .extension = ".any",
            .sizeScript = "[0,D] & 0xFFFF",
            .checkUps = "[3,B] < 128",
            .selected = 1});
    db.Add({.name = "Exe",
            .extension = ".EXE",
            .signature = {'M', 'Z'},
            .sizeScript = "[60,D] + [[60,D],I]",
            .selected = 1});
    db.Add({.name = "Edge",
            .extension = ".e",
            .signature = {'Z', 'Z'},
            .offset = 510,
            .maxSize = 77,
            .selected = 1});
    db.Add({.name = "Back", .extension = ".b", .signature = {'M'}, .offset = -3, .selected = 1});
    ParseFormatDatabase(db.Table().data(), db.Table().size(), db.Pool().data(), db.Pool().size(),
                        store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool started = [] {
        TAVRO::System::Memory::vinit();
        win32::SetMessageBoxSink(
            [](HWND, const std::string&, const std::string&, UINT) { return 1; });
        return true;
    }();
    (void)started;
    constexpr size_t kSector = 512;
    const size_t sectors = size / kSector + 1 > 8 ? 8 : size / kSector + 1;
    std::vector<uint8_t> buffer(sectors * kSector, 0);
    std::memcpy(buffer.data(), input, size < buffer.size() ? size : buffer.size());

    static ThreadStatus status{};
    TGenericScanResult store;
    store.Reset();
    TScanner scanner;
    LoadFormats(scanner.Formats);
    scanner.Store = &store;
    scanner.Status = &status;
    scanner.SectorSize = kSector;
    const int32_t n = static_cast<int32_t>(sectors);
    scanner.ScanType = SCAN_FORMATS;
    TScanner::OnBufferFormatSearch(&scanner, &scanner, buffer.data(), n, 1 << 20);
    scanner.ScanType = SCAN_FAT_FOLDERS;
    TScanner::OnBufferFatFolderSearch(&scanner, &scanner, buffer.data(), n, 0);
    scanner.ScanType = SCAN_PARTITIONS;
    scanner.PartitionFlags = VZ_FILE;
    TScanner::OnBufferPartitionSearch(&scanner, &scanner, buffer.data(), n, 0);
    return 0;
}
