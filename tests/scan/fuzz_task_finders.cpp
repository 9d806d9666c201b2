// Fuzz target for the finders' examination of one imported cluster. Input:
// the cluster's tag (u32), then its bytes (one cluster of the raw disk
// below, padded with zeros).
//
// The finders work as in a scan: the reader's source is a raw disk of
// kClusters clusters (an image made a physical drive through the device
// map), opened as the reader opens it, and the finders open their own
// sources on it. The input's bytes are written into the image at the
// cluster its tag names (the tag modulo kClusters + 2: the last two lie past
// the end of the disk), so that what a finder reads again from the source
// (a file record, the sectors beside a boot sector) is the input too. The
// partition, FAT-folder, file-record and format finders each examine it;
// their finds go to a window on this thread. The formats reach outside the
// buffer on purpose: signatures at negative and large offsets, scripts that
// read before and after the data.
//
// Before the first input the set-up proves itself: a known cluster must give
// each finder a find and no report, else the target stops with the reason.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "core/zemta/x_base.h"
#include "platform/vcl/vcl.h"
#include "scan/formatdb/format_db.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/format_search.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/ntfs_record_builder.h"
#include "tests/support/win32/device_map.h"

namespace {

using namespace ZEMTA;

constexpr uint64_t kClusters = 64;
constexpr uint8_t kDiskNumber = 9;

std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
}

// The reports are kept while the set-up checks itself; an input may well
// make the finders report (a boot sector that points past the disk).
bool g_keepReports = true;

int KeepReport(UnicodeString text, int kind) {
    if (kind == kReportError && g_keepReports) Reports().push_back(text.ToNarrow());
    return 0;
}

[[noreturn]] void SetUpFailed(const std::string& why) {
    std::fprintf(stderr, "fuzz_task_finders: the set-up does not reach the finders: %s\n",
                 why.c_str());
    for (const std::string& report : Reports())
        std::fprintf(stderr, "  report: %s\n", report.c_str());
    std::abort();
}

struct Finds {
    uint64_t partition = 0, folder = 0, record = 0, format = 0;
};

struct World {
    TForm form{nullptr};
    X_SOURCE source;
    X_Drive drive;
    X_FormatStore store;
    std::string image;
    int imageFile = -1;
    uint32_t clusterBytes = 0;
    uint64_t seen = 0;
    uint64_t* counter = nullptr;  // the finds of the finder now examining
    Finds finds;

    World() {
        Application->Initialize();
        ZEMTAErrorHook = &KeepReport;
        form.SetMessageHandler(WM_TASK_FOUND, [this](TMessage& m) {
            const auto* item = reinterpret_cast<const FoundItemMsg*>(m.WParam);
            seen += item->Size + item->Position + (item->Name ? std::strlen(item->Name) : 0);
            if (counter) ++*counter;
        });
        const char* tmp = std::getenv("TROVEX_TEST_TMP");
        const std::string folder = std::string(tmp ? tmp : "/tmp") + "/fuzz_task_finders";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        MakeDisk(folder);
        MakeFormats(folder);
        SelfCheck();
    }

    void MakeDisk(const std::string& folder) {
        image = folder + "/disk.img";
        imageFile = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (imageFile < 0) SetUpFailed("the disk image " + image + " cannot be made");
        testsupport::MapDevices(folder,
                                {"PHYSICALDRIVE" + std::to_string(kDiskNumber) + "=" + image});
        // The engine's cluster of a raw disk decides the image's length.
        source.Flags = VZ_PHYSICAL;
        source.PhysicalNumber = kDiskNumber;
        if (::ftruncate(imageFile, 1 << 20) != 0) SetUpFailed("the disk image cannot be sized");
        clusterBytes = X_Drive::QuerySourceSize(&source).BytesPerCluster;
        if (clusterBytes == 0) SetUpFailed("the disk " + image + " cannot be opened");
        if (::ftruncate(imageFile, static_cast<off_t>(kClusters * clusterBytes)) != 0)
            SetUpFailed("the disk image cannot be sized");
        drive.ReportShortSource = 0;
        if (!drive.LoadDisk(&source, 0) || !drive.Ready.load())
            SetUpFailed("the reader's source cannot be opened");
        if (drive.FileSystem != FS_NONE || drive.TotalClusters != kClusters)
            SetUpFailed("the disk is not the raw disk of " + std::to_string(kClusters) +
                        " clusters");
    }

    void MakeFormats(const std::string& folder) {
        testdb::Builder db;
        db.Add(
            {.name = "a", .signature = {'M', 'Z'}, .sizeScript = "[60,D] + [-4,D]", .selected = 1});
        db.Add({.name = "b",
                .signature = {0xFF, 0xD8},
                .offset = -2,
                .checkUps = "[2,B] == 255",
                .selected = 1});
        // Right at the end of the cluster, and a read past it.
        const auto last = static_cast<int32_t>(clusterBytes) - 6;
        db.Add(
            {.name = "c", .signature = {'P', 'K'}, .offset = last, .maxSize = 10, .selected = 1});
        const std::string past = "[" + std::to_string(clusterBytes + 900) + ",B] == 0";
        db.Add({.name = "d",
                .sizeScript = "[0,S 300] + \"x\"",
                .checkUps = past + " || [0,B] > 7",
                .selected = 1});
        db.Add({.name = "e", .signature = {'%', 'P'}, .sizeScript = "100 / [2,b]", .selected = 1});
        const std::string path = folder + "/formats";
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
        db.WriteTo(path);
        std::string why;
        if (LoadFormatDatabase(path, store, &why) != FormatDbStatus::Loaded)
            SetUpFailed("the format database cannot be loaded: " + why);
        if (store.Count != 5) SetUpFailed("the format database holds no formats");
    }

    // The input's cluster on the disk, or none past its end.
    void Place(uint64_t cluster, const uint8_t* bytes) {
        if (cluster >= kClusters) return;
        const auto at = static_cast<off_t>(cluster * clusterBytes);
        if (::pwrite(imageFile, bytes, clusterBytes, at) != static_cast<ssize_t>(clusterBytes))
            SetUpFailed("the disk image cannot be written");
    }

    template <class F>
    void Examine(const uint8_t* cluster, uint64_t tag, uint64_t* count) {
        F finder;
        finder.Drive = &drive;
        finder.hWindow = form.Handle;
        finder.ImportSize = clusterBytes;
        finder.ImportBuffer = static_cast<uint8_t*>(TAVRO::System::Memory::valloc(clusterBytes));
        if (!finder.ImportBuffer) return;
        std::memcpy(finder.ImportBuffer, cluster, clusterBytes);
        finder.ImportTag = tag;
        if constexpr (std::is_same_v<F, X_FORMAT_SEARCH>) finder.Store = &store;
        counter = count;
        if (finder.Prepare()) {
            finder.ProcessBuffer();
            finder.Finish();
        }
        counter = nullptr;
    }

    void Run(const uint8_t* cluster, uint64_t tag) {
        Place(tag, cluster);
        Examine<X_PARTITION_SEARCH>(cluster, tag, &finds.partition);
        Examine<X_FAT_FOLDER_SEARCH>(cluster, tag, &finds.folder);
        Examine<X_NTFS_FILE0_SEARCH>(cluster, tag, &finds.record);
        Examine<X_FORMAT_SEARCH>(cluster, tag, &finds.format);
        const std::vector<uint8_t> zeros(clusterBytes, 0);
        Place(tag, zeros.data());
    }

    // One cluster that each finder must find something in: an NTFS boot
    // sector, a FAT folder's first sector, a file record and an "MZ" file.
    void SelfCheck() {
        std::vector<uint8_t> c(clusterBytes, 0);
        uint8_t* boot = c.data();
        const uint8_t jump[] = {0xEB, 0x52, 0x90};
        std::memcpy(boot, jump, 3);
        std::memcpy(boot + 3, "NTFS    ", 8);
        boot[0x0B] = 0x00;  // 512 bytes per sector
        boot[0x0C] = 0x02;
        boot[0x0D] = 8;
        boot[0x24] = 0x80;  // the mark the finder knows NTFS by
        boot[0x26] = 0x80;
        boot[0x28] = 64;  // total sectors
        boot[510] = 0x55;
        boot[511] = 0xAA;
        uint8_t* folder = c.data() + 512;
        std::memcpy(folder, ".          ", 11);
        folder[11] = 0x10;
        std::memcpy(folder + 32, "..         ", 11);
        folder[43] = 0x10;
        uint8_t* file = c.data() + 1024;
        file[0] = 'M';
        file[1] = 'Z';
        file[60] = 16;
        const std::vector<uint8_t> record = FileRecord();
        std::memcpy(c.data() + 2048, record.data(), record.size());
        Reports().clear();
        Run(c.data(), 3);
        std::string missing;
        if (finds.partition == 0) missing += " partition";
        if (finds.folder == 0) missing += " folder";
        if (finds.record == 0) missing += " file-record";
        if (finds.format == 0) missing += " format";
        if (!missing.empty()) SetUpFailed("no find of the" + missing + " finder");
        if (!Reports().empty()) SetUpFailed("the finders reported an error");
        finds = {};
        g_keepReports = false;
    }

    // A file record "a.txt" with an unnamed resident $DATA of 5 bytes.
    static std::vector<uint8_t> FileRecord() {
        using namespace ntfstest;
        return ntfstest::Record(1024,
                                {ResidentAttr(0x30, FileNameValue(5, u"a.txt")),
                                 ResidentAttr(0x80, Bytes{'h', 'e', 'l', 'l', 'o'})},
                                1, true);
    }
};

World* TheWorld() {
    static World* world = [] {
        TAVRO::System::Memory::vinit();
        auto* made = new World;
        // What the inputs reached, beside the driver's count of them.
        std::atexit([] {
            const Finds& f = TheWorld()->finds;
            std::printf("finds: %llu partition, %llu folder, %llu file-record, %llu format\n",
                        static_cast<unsigned long long>(f.partition),
                        static_cast<unsigned long long>(f.folder),
                        static_cast<unsigned long long>(f.record),
                        static_cast<unsigned long long>(f.format));
        });
        return made;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    World& w = *TheWorld();
    if (size < 4) return 0;
    uint32_t tag;
    std::memcpy(&tag, input, 4);
    std::vector<uint8_t> cluster(w.clusterBytes, 0);
    std::memcpy(cluster.data(), input + 4, std::min<size_t>(size - 4, w.clusterBytes));
    w.Run(cluster.data(), tag % (kClusters + 2));
    return 0;
}
