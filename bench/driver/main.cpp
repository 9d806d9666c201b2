// The benchmark driver: runs one job of trovex's engines per invocation,
// headless, and prints what it found and did, so that a timed run can be
// checked as well. bench/run.sh times it beside the peer tools.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/driver/jobs.h"

namespace {

// Printed to stdout for a lone --help with exit code 0, and to stderr with exit code 2 whenever
// Parse rejects the command line.
constexpr const char* kUsage =
    "usage: trovex_bench [--program FOLDER] [--set KEY=VALUE]... JOB\n"
    "  scan IMAGE --engine mt|st --formats EXT[,EXT...]|all [--device PROPERTY=VALUE]...\n"
    "       [--timing]\n"
    "      scans every sector of the image as a whole disk; prints 'find START SIZE EXT'\n"
    "      per find in start order, then 'finds N'\n"
    "      (--device: a property of the disk's entry in the device map, such as\n"
    "      SlowSectors=0-4194303:10 (every read over those sectors waits 10 ms) or\n"
    "      BadSectors=100-131; --timing: then 'time MS' for the whole scan and\n"
    "      'estimate MS ACTUAL' when the progress passed a tenth: the remaining time the\n"
    "      main window would show then, and the time that actually remained)\n"
    "  list IMAGE [--paths|--library]\n"
    "      lists every folder of an NTFS volume; prints 'rows N files N folders N'\n"
    "      (--paths: first every row's path; --library: through the disk library alone,\n"
    "      rows counted, not kept)\n"
    "  extract IMAGE --path PATH|--record N --out FOLDER\n"
    "      recovers one NTFS file into FOLDER (replacing a file of its name there;\n"
    "      'record-N' by number); prints 'wrote FILE BYTES'\n"
    "  walk IMAGE --out FOLDER\n"
    "      recovers every file of a volume into FOLDER as the Recover command does with the\n"
    "      whole root selected; prints 'files N bytes N notwhole N failed N'\n"
    "  lookups [--rounds N] [--timing]\n"
    "      looks every built-in text up N times (default 20) through the language file, each\n"
    "      with two settings reads, and reads Settings.ini and the language file whole as\n"
    "      often; prints 'lookups N' (--timing: then 'reading NS' and 'lookup NS', the time\n"
    "      of all the whole reads and of all the lookups)\n"
    "--program names the program folder whose format database, settings and languages a run\n"
    "copies (default: the build's); --set KEY=VALUE changes a setting of the run (section MAIN).\n";

// Defaults stand until an option sets them: record -1 means no --record was given, rounds is 20
// unless --rounds says otherwise, and the program folder is the one the build names.
struct Options {
    std::string program = TROVEX_BENCH_PROGRAM_FOLDER;
    std::vector<std::string> settings;
    std::string job, image, engine, path, out;
    std::vector<std::string> formats;
    std::vector<std::string> device;
    long long record = -1;
    long long rounds = 20;
    bool paths = false;
    bool library = false;
    bool timing = false;
};

// Every comma starts a new part and empty parts are kept, so "jpg,,png" gives {"jpg", "", "png"}
// and "" gives {""}. An empty part later counts as a wanted extension that no format has.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(text.substr(from, comma - from));
    parts.push_back(text.substr(from));
    return parts;
}

// Accepts only a whole decimal number from 0 to 0xFFFFFFFF, so the value always fits a uint32_t.
// An empty text fails through *text, "12x" fails because end stops at 'x', and "-1" parses but
// fails the range test.
bool ParseRecord(const char* text, long long& record) {
    char* end = nullptr;
    record = std::strtoll(text, &end, 10);
    return *text && *end == '\0' && record >= 0 && record <= 0xFFFFFFFFLL;
}

// Options may come before or after the positional words. A word starting with "--" that matches no
// option and is not last falls through to the positionals, where it upsets the count of two and so
// fails.
bool Parse(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--paths") {
            o.paths = true;
        } else if (arg == "--library") {
            o.library = true;
        } else if (arg == "--timing") {
            o.timing = true;
        } else if (arg.rfind("--", 0) == 0 && !hasValue) {
            return false;
        } else if (arg == "--program") {
            o.program = argv[++i];
        } else if (arg == "--set") {
            o.settings.push_back(argv[++i]);
        } else if (arg == "--engine") {
            o.engine = argv[++i];
        } else if (arg == "--formats") {
            o.formats = SplitCommas(argv[++i]);
        } else if (arg == "--device") {
            const std::string property = argv[++i];
            if (property.find('=') == std::string::npos) return false;
            o.device.push_back(property);
        } else if (arg == "--path") {
            o.path = argv[++i];
        } else if (arg == "--record") {
            if (!ParseRecord(argv[++i], o.record)) return false;
        } else if (arg == "--rounds") {
            // --rounds uses the same parser as --record, so it stays within 32 bits, and zero
            // rounds is refused.
            if (!ParseRecord(argv[++i], o.rounds) || o.rounds == 0) return false;
        } else if (arg == "--out") {
            o.out = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    // lookups takes no image. --timing, --set and --program are allowed, while --device, --paths
    // and --library make the command line fail.
    if (positional.size() == 1 && positional[0] == "lookups") {
        o.job = positional[0];
        return o.device.empty() && !o.paths && !o.library;
    }
    if (positional.size() != 2) return false;
    o.job = positional[0];
    o.image = positional[1];
    if (o.job == "scan") return (o.engine == "mt" || o.engine == "st") && !o.formats.empty();
    // --device and --timing belong to scan, and lookups returned above, so every other job refuses
    // them.
    if (!o.device.empty() || o.timing) return false;
    if (o.job == "list") return !(o.paths && o.library);
    // Exactly one of --path and --record is needed. With only --path, record stays -1, so false !=
    // true gives true. With both given, false != false gives false.
    if (o.job == "extract") return !o.out.empty() && (o.path.empty() != (o.record < 0));
    if (o.job == "walk") return !o.out.empty() && o.path.empty() && o.record < 0;
    return false;
}

// diskProperties must be set before the scan, because AddDisk, called inside the scan job, hands
// them to the disk's entry. Finds are printed even when the scan reports failure, and the exit
// code is then 1.
int Scan(bench::Host& host, const Options& o) {
    std::vector<bench::Find> finds;
    bench::ScanTiming timing;
    host.diskProperties = o.device;
    const bool ok = o.engine == "mt"
                        ? bench::RunMultithreadedScan(host, o.image, o.formats, finds, timing)
                        : bench::RunSingleThreadedScan(host, o.image, o.formats, finds, timing);
    for (const bench::Find& f : finds)
        std::printf("find %llu %llu %s\n", static_cast<unsigned long long>(f.start),
                    static_cast<unsigned long long>(f.size), f.extension.c_str());
    std::printf("finds %zu\n", finds.size());
    if (o.timing) {
        std::printf("time %.0f\n", timing.totalMs);
        // The estimate line appears only if a progress report reached a tenth. Its second number
        // is the total time minus the time of that sample.
        if (timing.sampled)
            std::printf("estimate %.0f %.0f\n", timing.estimatedRemainingMs, timing.Actual());
    }
    return ok ? 0 : 1;
}

// "rows" is file rows plus folder rows, while "folders" is the count of folders listed below the
// root, not folderRows.
int List(bench::Host& host, const Options& o) {
    bench::Listing listing;
    const bool ok = o.library
                        ? bench::RunLibraryListing(host, o.image, listing)
                        : bench::RunListing(host, o.image, o.paths ? stdout : nullptr, listing);
    std::printf("rows %llu files %llu folders %llu\n",
                static_cast<unsigned long long>(listing.fileRows + listing.folderRows),
                static_cast<unsigned long long>(listing.fileRows),
                static_cast<unsigned long long>(listing.foldersListed));
    return ok ? 0 : 1;
}

// When --path is used, record is -1 and 0 is passed in its place; RunExtraction then goes by the
// path. A failing file_size sets error, and the run exits with 1 even if the recovery succeeded.
int Extract(bench::Host& host, const Options& o) {
    std::string written;
    const bool ok = bench::RunExtraction(
        host, o.image, o.path, static_cast<uint32_t>(o.record < 0 ? 0 : o.record), o.out, written);
    std::error_code error;
    const auto bytes = written.empty() ? 0 : std::filesystem::file_size(written, error);
    if (ok && !error)
        std::printf("wrote %s %llu\n", written.c_str(), static_cast<unsigned long long>(bytes));
    return ok && !error ? 0 : 1;
}

int Walk(bench::Host& host, const Options& o) {
    bench::Walked walked;
    const bool ok = bench::RunWalk(host, o.image, o.out, walked);
    std::printf("files %llu bytes %llu notwhole %llu failed %llu\n",
                static_cast<unsigned long long>(walked.files),
                static_cast<unsigned long long>(walked.bytes),
                static_cast<unsigned long long>(walked.notWhole),
                static_cast<unsigned long long>(walked.failed));
    return ok ? 0 : 1;
}

int Lookups(bench::Host& host, const Options& o) {
    bench::Lookups lookups;
    const bool ok = bench::RunLookups(host, static_cast<uint32_t>(o.rounds), lookups);
    std::printf("lookups %llu\n", static_cast<unsigned long long>(lookups.lookups));
    if (o.timing) {
        std::printf("reading %.0f\n", lookups.readingNs);
        std::printf("lookup %.0f\n", lookups.lookupNs);
    }
    return ok ? 0 : 1;
}

}  // namespace

// Exit codes are 0 for success, 1 for a failed job or program folder, and 2 for a bad command
// line. --help counts only as the sole argument.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The temporary program folder is made before any job runs; without it no job is tried.
    bench::Host host(o.program, o.settings);
    if (!host.Ready()) {
        std::fprintf(stderr, "cannot prepare a program folder from %s\n", o.program.c_str());
        return 1;
    }
    if (o.job == "scan") return Scan(host, o);
    if (o.job == "list") return List(host, o);
    if (o.job == "lookups") return Lookups(host, o);
    if (o.job == "walk") return Walk(host, o);
    // Parse accepts only the five job words, so anything that reaches this line is extract.
    return Extract(host, o);
}
