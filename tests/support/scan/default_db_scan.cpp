/*
 * Runs the default format database over one disk image with two scan engines and compares the
 * finds. The single-threaded path feeds the image to TScanner's format search buffer by buffer and
 * reads the finds from the result tree. The multithreaded path writes the image to a file, maps it
 * as a physical drive and runs a format search task graph. Both load the database from
 * TROVEX_BIN_DIR with every record selected, and both return sorted finds. ExpectFinds needs that
 * order because it takes set differences both ways.
 */
#include "tests/support/scan/default_db_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>

#include "scan/tasks/format_search.h"
#include "tests/support/files.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"

namespace defaultdbtest {

void ExpectFinds(const std::vector<Find>& found, const std::vector<Find>& expected,
                 const char* engine) {
    std::vector<Find> missing, unexpected;
    // Both inputs must be sorted. A find that occurs more often in one vector than in the other
    // counts as missing or unexpected once for each extra copy.
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    auto list = [](const std::vector<Find>& finds) {
        std::ostringstream out;
        // At most 12 finds are listed, followed by a count of the rest: 15 missing finds show 12
        // lines and "... 3 more".
        for (size_t i = 0; i < finds.size() && i < 12; ++i) out << "\n  " << finds[i];
        if (finds.size() > 12) out << "\n  ... " << finds.size() - 12 << " more";
        return out.str();
    };
    EXPECT_TRUE(missing.empty()) << engine << ": " << missing.size()
                                 << " expected finds missing:" << list(missing);
    EXPECT_TRUE(unexpected.empty())
        << engine << ": " << unexpected.size() << " unexpected finds:" << list(unexpected);
}

void EngineTest::LoadDefault(TFormatStore& store) {
    const char* bin = std::getenv("TROVEX_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "TROVEX_BIN_DIR is not set";
    std::string why;
    ASSERT_EQ(LoadFormatDatabase(bin, store, &why), FormatDbStatus::Loaded) << bin << ": " << why;
    ASSERT_GT(store.Count, 0u);
    // Every record is selected, so the scan looks for all formats.
    for (uint32_t i = 0; i < store.Count; ++i) store.Records[i].Selected = 1;
}

std::vector<Find> EngineTest::ScanSingleThreaded(const Bytes& disk) {
    std::vector<Find> finds;
    singlescantest::Window w(testsupport::FreshFolder(std::string(Name()) + "-single"));
    w.Point(w.tree->Items->AddChild(nullptr, "command"));
    auto store = std::make_unique<TGenericScanResult>();
    store->Reset();
    auto scanner = std::make_unique<TScanner>();
    scanner->Store = store.get();
    scanner->Status = &w.status;
    scanner->SectorSize = kSector;
    scanner->ScanType = SCAN_FORMATS;
    // The disk is the whole source: no find runs past its end.
    scanner->SourceEnd = disk.size();
    LoadDefault(scanner->Formats);
    // A failed load is fatal only inside LoadDefault, so the caller checks for it and returns no
    // finds.
    if (HasFatalFailure()) return finds;
    // One buffer is reused. Each pass copies up to kBufferBytes but passes only whole sectors, so
    // a tail shorter than kSector is never scanned.
    Bytes buffer(kBufferBytes);
    for (size_t at = 0; at < disk.size(); at += kBufferBytes) {
        const size_t bytes = std::min<size_t>(kBufferBytes, disk.size() - at);
        std::memcpy(buffer.data(), disk.data() + at, bytes);
        EXPECT_TRUE(TScanner::OnBufferFormatSearch(scanner.get(), scanner.get(), buffer.data(),
                                                   static_cast<int32_t>(bytes / kSector), at))
            << "a size script failed at byte " << at;
    }
    // Any box is a script that failed on its own, not through a read
    // past the buffer.
    for (const singlescantest::Box& b : w.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
    auto& tree = store->Tree;
    // Finds sit two levels down: the root's children group them, and each grandchild is one file,
    // recorded as its extension text, start and size.
    for (uint32_t hive = tree.Root.FirstChild; hive; hive = tree.Node(hive)->NextSibling) {
        for (uint32_t f = tree.Node(hive)->FirstChild; f; f = tree.Node(f)->NextSibling) {
            const auto* file = tree.Node(f);
            finds.push_back({store->Pool.TextAt(file->Extension), file->Start, file->Size});
        }
    }
    // Sorted because ExpectFinds relies on sorted input.
    std::sort(finds.begin(), finds.end());
    return finds;
}

std::vector<Find> EngineTest::ScanMultithreaded(const Bytes& disk) {
    std::vector<Find> finds;
    auto store = std::make_unique<ZEMTA::X_FormatStore>();
    LoadDefault(*store);
    if (HasFatalFailure()) return finds;
    const std::string path = folder + "/disk.img";
    testsupport::WriteBytes(path, disk);
    // The image is mapped under PHYSICALDRIVE followed by kDrive, the drive that PhysicalSource
    // then takes as the source.
    MapDevices({"PHYSICALDRIVE" + std::to_string(kDrive) + "=" + path});
    ZEMTA::X_SOURCE source;
    xdrivetest::PhysicalSource(source, kDrive);
    scantaskstest::ScanWindow window;
    scantaskstest::BuildGraph<ZEMTA::X_FORMAT_SEARCH>(window, source, kBufferBytes, 1);
    // The store is attached to task 1 after the graph is built and before it runs.
    window.manager.GetTask<ZEMTA::X_FORMAT_SEARCH>(1)->Store = store.get();
    window.Run();
    for (const std::string& e : window.errors) ADD_FAILURE() << "task error: " << e;
    // The run must report exactly two finished tasks.
    EXPECT_EQ(window.finished.size(), 2u);
    for (const scantaskstest::Find& f : window.finds) {
        EXPECT_LT(f.key, store->Count);
        // A key outside the store has already failed the check above and is skipped, so Records is
        // never indexed at or past Count.
        if (f.key >= store->Count) continue;
        finds.push_back({store->Text(store->Records[f.key].Extension), f.position, f.size});
    }
    std::sort(finds.begin(), finds.end());
    return finds;
}

}  // namespace defaultdbtest
