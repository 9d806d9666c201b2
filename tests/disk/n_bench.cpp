// Timing of the NTFS listing and extraction on a large volume (run by
// n_bench.sh beside fls and icat; prints, never judges).
//   n_bench list IMAGE               builds the tree of all files, lists every folder
//   n_bench extract IMAGE RECORD OUT writes the file of RECORD to OUT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/disk/n_volume.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s list IMAGE | extract IMAGE RECORD OUT\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const auto start = std::chrono::steady_clock::now();
    VZ_Drive drive;
    if (!ntest::NtOpenImage(drive, argv[2])) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    if (mode == "list") {
        if (!drive.NtBuildFilesTree(nullptr)) return 1;
        std::vector<ntest::NtRow> rows;
        ntest::NtListAll(drive, rows);
        std::printf("rows %zu seconds %.3f peak_kb %ld\n", rows.size(), Seconds(start), PeakKb());
    } else if (mode == "extract" && argc == 5) {
        const std::string out = argv[4];
        const std::string folder = out.substr(0, out.rfind('/')), name = out.substr(out.rfind('/') + 1);
        NtRecoverRequest request{name.c_str(), folder.c_str(), uint32_t(std::stoul(argv[3])), 0, 0, 16, 0};
        const uintptr_t ok = drive.NtRecoverFile(&request);
        std::printf("ok %d seconds %.3f peak_kb %ld\n", int(ok == 1), Seconds(start), PeakKb());
        if (ok != 1) return 1;
    } else {
        return 2;
    }
    NtReleaseMftState(drive);
    return 0;
}
