// Memory of the multithreaded scan's list of free clusters on a mostly empty
// FAT32 volume of 2 TiB (8 KiB clusters, a 1 GiB FAT): the volume is a sparse
// image written byte by byte in a scratch folder (argument 1, default /tmp).
// Prints the peak memory of the process around the building of the list and
// what one 32-bit entry per free cluster would take; it checks nothing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/tavro/memory/valloc.h"
#include "disk/xdrive/x_drive.h"
#include "scan/tasks/free_clusters_reader.h"
#include "tests/support/fat32_volume.h"

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    TAVRO::System::Memory::vinit();
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string path = folder + "/bench_free_list_fat32.img";
    fattest::Fat32Volume v;
    v.SectorsPerCluster = 16;
    v.SectorsPerFat = 2097152;
    v.TotalSectors = 0xFFFFFFFFu;
    // A few used clusters here and there split the free space into runs.
    const uint32_t last = static_cast<uint32_t>(v.Clusters()) + 1;
    if (!v.Write(path, {2, 3, 4, 1000, 123456789, last})) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    ZEMTA::X_SOURCE source;
    source.SetImageFileName(path.c_str());
    source.Flags = VZ_FILE;
    ZEMTA::X_Drive drive;
    if (!drive.LoadDisk(&source, 0)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::filesystem::remove(path);
        return 1;
    }
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    ZEMTA::CLUSTER_LIST list;
    const bool built = ZEMTA::X_Drive_FreeClustersEnumerator::BuildFatFreeList(drive, list);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = PeakKiB();
    drive.Close();
    std::filesystem::remove(path);
    if (!built) {
        std::fprintf(stderr, "the list could not be built\n");
        return 1;
    }
    const double mib = 1024.0 * 1024.0;
    std::printf("volume: %llu clusters of 8 KiB (FAT32, 2 TiB), FAT copy %.0f MiB\n",
                static_cast<unsigned long long>(v.Clusters()),
                static_cast<double>(v.SectorsPerFat) * 512 / mib);
    std::printf("free clusters: %llu in %zu runs, listed in %.2f s\n",
                static_cast<unsigned long long>(list.Total()), list.Runs().size(), seconds);
    std::printf("peak memory: %.1f MiB before the list, %.1f MiB after (grew %.1f MiB)\n",
                before / 1024.0, after / 1024.0, (after - before) / 1024.0);
    std::printf(
        "one 32-bit entry per free cluster and the whole FAT copy would take %.0f MiB\n",
        (static_cast<double>(list.Total()) * 4 + static_cast<double>(v.SectorsPerFat) * 512) / mib);
    return 0;
}
