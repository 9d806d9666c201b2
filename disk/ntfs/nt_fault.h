// What keeps an NTFS file's data from being read as its record gives it:
// the record that cannot be had, a field of its header or of an attribute
// that does not fit, data runs that do not decode, or sizes that contradict
// each other. Each kind carries the numbers of the record that show it, so
// that the user can be told which record and what in it is wrong, and can
// check it against the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/mft_record.h"

enum class NtFaultKind : uint8_t {
    None,
    // The record itself.
    Unreadable,  // its sectors cannot be read
    Signature,   // v[0]: its first four bytes, which are not "FILE"
    // Its header or an attribute does not fit, as the record's diagnosis
    // tells (layout::DiagnoseMftRecord): v[0] the layout::MftRecordFault,
    // v[1] the byte where it lies, v[2] the figure that is wrong, v[3] the
    // record's bytes.
    Record,
    NoData,  // the attributes end without an unnamed $DATA
    // Its $DATA attribute.
    Sizes,  // v[0]: allocated, v[1]: data, v[2]: initialized size, as the record gives them
    // Its data runs (the mapping pairs).
    PairsOutside,    // v[0]: where the pairs would begin, v[1]: the attribute's length
    FieldSize,       // v[0]: bytes of a run's field, 0 or above 8
    RunLength,       // v[0]: the run's length in clusters, not above 0
    NoEndByte,       // the pairs run past the attribute without their end byte
    ClusterOutside,  // v[0]: the cluster a run would begin at, below 0 or past any number
    StartVcn,        // v[0]: the first cluster of the file its runs map, its top bit set
    // The runs cover clusters v[0] to v[1] of the value; the record says
    // they end at v[2] and allocates v[3] bytes, clusters 0 to v[4].
    Coverage,
    CompressionUnit,  // v[0]: log2 of the clusters of a unit, larger than any volume uses
    // A field the read does not need, passed over (NtRecordOutcome::spared):
    // the runs are said to end at cluster v[0] of the file, where they end,
    // as the allocation does, at v[1].
    HighestVcn,
    // Not damage, but what keeps the data from being read all the same.
    // The record holds v[0] $DATA attributes, more than the v[1] that the
    // attribute search has room for: it refuses the record.
    TooManyData,
    PastMftEnd,  // the record's number lies past the v[0] records of $MFT
};

struct NtFault {
    NtFaultKind kind = NtFaultKind::None;
    int64_t v[5] = {};
    explicit operator bool() const { return kind != NtFaultKind::None; }
};

inline NtFault MakeNtFault(NtFaultKind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0,
                           int64_t d = 0, int64_t e = 0) {
    NtFault f;
    f.kind = kind;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.v[3] = d;
    f.v[4] = e;
    return f;
}

// The fault a record's diagnosis found; none when it found the record whole.
inline NtFault MakeNtRecordFault(const layout::MftRecordDiagnosis& d, size_t recordSize) {
    if (d.fault == layout::MftRecordFault::None) return NtFault{};
    return MakeNtFault(NtFaultKind::Record, int64_t(d.fault), d.at, d.value, int64_t(recordSize));
}

// The field it passed over, as a Record fault whose v[4] is what was taken
// in its place; none when it passed over none.
inline NtFault MakeNtSparedFault(const layout::MftRecordDiagnosis& d, size_t recordSize) {
    if (d.spared == layout::MftRecordFault::None) return NtFault{};
    return MakeNtFault(NtFaultKind::Record, int64_t(d.spared), d.sparedAt, d.sparedValue,
                       int64_t(recordSize), d.sparedTaken);
}

// Where a recovered NTFS file's record is, and what came of its damage. A
// fault fails the file. Sizes that contradict each other do not: the data
// size above the allocation keeps what the allocation holds (its end may be
// bytes that are not the file's), and an initialized size above the data
// size (or below 0) takes the data size.
struct NtRecordOutcome {
    static constexpr uint64_t kNoNumber = UINT64_MAX;
    uint64_t record = kNoNumber;  // the record's number; kNoNumber: it is known by position
    uint64_t position = 0;        // the byte of the volume where a found record was read
    NtFault fault;
    // The data size the record gives above its allocation; 0 when it does not.
    uint64_t recordedSize = 0, allocatedSize = 0;
    // An initialized size the record gives above its data size, or below 0,
    // and the data size taken instead.
    bool initializedDamaged = false;
    int64_t recordedInitialized = 0;
    uint64_t dataSize = 0;
    // A field of the record that is wrong, passed over where all that the
    // read needs agrees (the record's diagnosis, `spared`; a highest VCN):
    // the file is written as the rest of the record gives it.
    NtFault spared;
    // A record of the file read torn: its first stride whose end did not
    // hold the update sequence number (0: none was torn), and which record
    // it is (kNoNumber: the one known by position). The file is written as
    // its records lead, but that sector may hold another write's bytes.
    uint32_t tornStride = 0;
    uint64_t tornRecord = kNoNumber;

    // The first fault met is the one that stopped the file.
    void Fail(const NtFault& f) {
        if (!fault) fault = f;
    }
    bool OverAllocated() const { return recordedSize != 0; }
    // Written from a record that is torn, or that has a field passed over:
    // what the file holds may not all be its own.
    bool Suspect() const { return tornStride != 0 || spared; }
    void Spare(const NtFault& f) {
        if (!spared) spared = f;
    }
    // Notes the first tear met in the file's records.
    void Torn(uint64_t number, uint32_t stride) {
        if (tornStride || !stride) return;
        tornStride = stride;
        tornRecord = number;
    }
};
