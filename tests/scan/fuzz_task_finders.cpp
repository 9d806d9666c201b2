// Fuzz target for the finders' examination of one imported cluster. Input:
// the cluster's tag (u32), then its bytes (a 4096-byte cluster of 512-byte
// sectors, padded with zeros). The partition, FAT-folder and format finders
// each examine it; their finds go to a window on this thread. The formats
// reach outside the buffer on purpose: signatures at negative and large
// offsets, scripts that read before and after the data.
#include <cstdint>
#include <cstring>

#include "core/tavro/memory/valloc.h"
#include "platform/vcl/vcl.h"
#include "scan/formatdb/format_db.h"
#include "scan/tasks/format_search.h"
#include "tests/support/format_db_builder.h"

namespace {

using namespace ZEMTA;

constexpr uint32_t kClusterBytes = 4096;

struct World {
    TForm form{nullptr};
    X_Drive drive;
    X_FormatStore store;
    uint64_t seen = 0;

    World() {
        Application->Initialize();
        form.SetMessageHandler(WM_TASK_FOUND, [this](TMessage& m) {
            const auto* item = reinterpret_cast<const FoundItemMsg*>(m.WParam);
            seen += item->Size + item->Position + (item->Name ? std::strlen(item->Name) : 0);
        });
        drive.BytesPerSector = 512;
        drive.SectorsPerCluster = 8;
        drive.BytesPerCluster = 4096;
        drive.FileSystem = 0;
        drive.Ready = 1;
        testdb::Builder db;
        db.Add(
            {.name = "a", .signature = {'M', 'Z'}, .sizeScript = "[60,D] + [-4,D]", .selected = 1});
        db.Add({.name = "b",
                .signature = {0xFF, 0xD8},
                .offset = -2,
                .checkUps = "[2,B] == 255",
                .selected = 1});
        db.Add(
            {.name = "c", .signature = {'P', 'K'}, .offset = 4090, .maxSize = 10, .selected = 1});
        db.Add({.name = "d",
                .sizeScript = "[0,S 300] + \"x\"",
                .checkUps = "[5000,B] == 0 || [0,B] > 7",
                .selected = 1});
        db.Add({.name = "e", .signature = {'%', 'P'}, .sizeScript = "100 / [2,b]", .selected = 1});
        const char* folder = std::getenv("TROVEX_TEST_TMP");
        std::string path = std::string(folder ? folder : "/tmp") + "/fuzz_task_finders_db";
        db.WriteTo(path);
        LoadFormatDatabase(path, store);
    }
};

template <class F>
void Examine(World& w, const uint8_t* cluster, uint32_t tag) {
    F finder;
    finder.Drive = &w.drive;
    finder.hWindow = w.form.Handle;
    finder.ImportSize = kClusterBytes;
    finder.ImportBuffer = static_cast<uint8_t*>(TAVRO::System::Memory::valloc(kClusterBytes));
    if (!finder.ImportBuffer) return;
    std::memcpy(finder.ImportBuffer, cluster, kClusterBytes);
    finder.ImportTag = tag;
    if constexpr (std::is_same_v<F, X_FORMAT_SEARCH>) finder.Store = &w.store;
    if (finder.Prepare()) {
        finder.ProcessBuffer();
        finder.Finish();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool started = TAVRO::System::Memory::vinit();
    (void)started;
    static World* world = new World;
    if (size < 4) return 0;
    uint32_t tag;
    std::memcpy(&tag, input, 4);
    uint8_t cluster[kClusterBytes] = {};
    std::memcpy(cluster, input + 4, std::min<size_t>(size - 4, kClusterBytes));
    Examine<X_PARTITION_SEARCH>(*world, cluster, tag);
    Examine<X_FAT_FOLDER_SEARCH>(*world, cluster, tag);
    Examine<X_FORMAT_SEARCH>(*world, cluster, tag);
    return 0;
}
