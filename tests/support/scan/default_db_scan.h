// Scans a disk image with the default format database of the program folder,
// every format selected, through both engines: the single-threaded scan's
// format callback, fed the buffers its raw reader would read, and the
// multithreaded format finder behind the free-cluster reader of a physical
// drive. Each returns its finds as (extension, start, size).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "scan/formatdb/format_db.h"
#include "tests/support/bytes.h"
#include "tests/support/scan/task_pipeline.h"

namespace defaultdbtest {

using testsupport::Bytes;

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
void ExpectFinds(const std::vector<Find>& found, const std::vector<Find>& expected,
                 const char* engine);

class EngineTest : public scantaskstest::TaskTest {
protected:
    // The default database as the build placed it beside the programs, with
    // every format selected. A database that does not load fails the test.
    void LoadDefault(TFormatStore& store);

    std::vector<Find> ScanSingleThreaded(const Bytes& disk);
    std::vector<Find> ScanMultithreaded(const Bytes& disk);

    static const char* Name() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

}  // namespace defaultdbtest
