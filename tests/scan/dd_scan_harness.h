// Scans a disk image with the default format database of the program folder,
// every format selected, through both engines: the single-threaded scan's
// format callback, fed the buffers its raw reader would read, and the
// multithreaded format finder behind the free-cluster reader of a physical
// drive. Each returns its finds as (extension, start, size).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "scan/formatdb/format_db.h"
#include "scan/tasks/format_search.h"
#include "tests/scan/s_window.h"
#include "tests/scan/t_pipeline.h"

namespace ddtest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSector = 512;
// The single-threaded raw reader reads 16 sectors at a time unless set
// otherwise, and the multithreaded reader hands a physical drive without a
// file system to its finder in clusters of 8 KiB: a file near the end of a
// buffer has only the rest of that buffer for its scripts.
constexpr uint32_t kBufferSectors = 16;
constexpr uint32_t kBufferBytes = kBufferSectors * kSector;
constexpr uint8_t kDrive = 9;

struct Find {
    std::string extension;
    uint64_t start = 0;
    uint64_t size = 0;
    bool operator<(const Find& o) const {
        return std::tie(start, extension, size) < std::tie(o.start, o.extension, o.size);
    }
    bool operator==(const Find& o) const {
        return start == o.start && extension == o.extension && size == o.size;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Find& f) {
    return out << f.extension << " at " << f.start << " (sector " << f.start / kSector << "), "
               << f.size << " bytes";
}

// Compares the finds of one engine with the expected ones and names the
// missing and the unexpected finds (a few of each: a faulty database finds
// thousands).
inline void ExpectFinds(const std::vector<Find>& found, const std::vector<Find>& expected,
                        const char* engine) {
    std::vector<Find> missing, unexpected;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    auto list = [](const std::vector<Find>& finds) {
        std::ostringstream out;
        for (size_t i = 0; i < finds.size() && i < 12; ++i) out << "\n  " << finds[i];
        if (finds.size() > 12) out << "\n  ... " << finds.size() - 12 << " more";
        return out.str();
    };
    EXPECT_TRUE(missing.empty()) << engine << ": " << missing.size()
                                 << " expected finds missing:" << list(missing);
    EXPECT_TRUE(unexpected.empty())
        << engine << ": " << unexpected.size() << " unexpected finds:" << list(unexpected);
}

class EngineTest : public ttest::TaskTest {
protected:
    // The default database as the build placed it beside the programs, with
    // every format selected. A database that does not load fails the test.
    void LoadDefault(TFormatStore& store) {
        const char* bin = std::getenv("TROVEX_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "TROVEX_BIN_DIR is not set";
        std::string why;
        ASSERT_EQ(LoadFormatDatabase(bin, store, &why), FormatDbStatus::Loaded)
            << bin << ": " << why;
        ASSERT_GT(store.Count, 0u);
        for (uint32_t i = 0; i < store.Count; ++i) store.Records[i].Selected = 1;
    }

    std::vector<Find> ScanSingleThreaded(const Bytes& disk) {
        std::vector<Find> finds;
        stest::Window w(stest::Scratch(std::string(Name()) + "-single"));
        w.Point(w.tree->Items->AddChild(nullptr, "command"));
        auto store = std::make_unique<TGenericScanResult>();
        store->Reset();
        auto scanner = std::make_unique<TScanner>();
        scanner->Store = store.get();
        scanner->Status = &w.status;
        scanner->SectorSize = kSector;
        scanner->ScanType = SCAN_FORMATS;
        LoadDefault(scanner->Formats);
        if (HasFatalFailure()) return finds;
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
        for (const stest::Box& b : w.boxes) ADD_FAILURE() << b.caption << ": " << b.text;
        auto& tree = store->Tree;
        for (uint32_t hive = tree.Root.FirstChild; hive; hive = tree.Node(hive)->NextSibling) {
            for (uint32_t f = tree.Node(hive)->FirstChild; f; f = tree.Node(f)->NextSibling) {
                const auto* file = tree.Node(f);
                finds.push_back({store->Pool.TextAt(file->Extension), file->Start, file->Size});
            }
        }
        std::sort(finds.begin(), finds.end());
        return finds;
    }

    std::vector<Find> ScanMultithreaded(const Bytes& disk) {
        std::vector<Find> finds;
        auto store = std::make_unique<ZEMTA::X_FormatStore>();
        LoadDefault(*store);
        if (HasFatalFailure()) return finds;
        const std::string path = folder + "/disk.img";
        xtest::WriteFile(path, disk);
        MapDevices({"PHYSICALDRIVE" + std::to_string(kDrive) + "=" + path});
        ZEMTA::X_SOURCE source;
        xtest::PhysicalSource(source, kDrive);
        ttest::ScanWindow window;
        ttest::BuildGraph<ZEMTA::X_FORMAT_SEARCH>(window, source, kBufferBytes, 1);
        window.manager.GetTask<ZEMTA::X_FORMAT_SEARCH>(1)->Store = store.get();
        window.Run();
        for (const std::string& e : window.errors) ADD_FAILURE() << "task error: " << e;
        EXPECT_EQ(window.finished.size(), 2u);
        for (const ttest::Find& f : window.finds) {
            EXPECT_LT(f.key, store->Count);
            if (f.key >= store->Count) continue;
            finds.push_back({store->Text(store->Records[f.key].Extension), f.position, f.size});
        }
        std::sort(finds.begin(), finds.end());
        return finds;
    }

    static const char* Name() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

}  // namespace ddtest
