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
    Signature,   // figure: its first four bytes, which are not "FILE"
    // Its header or an attribute does not fit, as the record's diagnosis
    // tells (layout::DiagnoseMftRecord): record.
    Record,
    NoData,  // the attributes end without an unnamed $DATA
    // Its $DATA attribute.
    Sizes,  // sizes
    // Its data runs (the mapping pairs).
    PairsOutside,     // pairs
    FieldSize,        // figure: bytes of a run's field, 0 or above 8
    RunLength,        // figure: the run's length in clusters, not above 0
    NoEndByte,        // the pairs run past the attribute without their end byte
    ClusterOutside,   // figure: the cluster a run would begin at, below 0 or past any number
    StartVcn,         // figure: the first cluster of the file its runs map, its top bit set
    Coverage,         // runs
    CompressionUnit,  // figure: log2 of a unit's clusters, above any volume's or 0 if compressed
    // A field the read does not need, passed over (NtRecordOutcome::spared):
    // runs.highest, where the runs end, as the allocation does, at runs.last.
    HighestVcn,
    // Not damage, but what keeps the data from being read all the same.
    // The record holds more $DATA attributes than the attribute search has
    // room for: it refuses the record (streams).
    TooManyData,
    PastMftEnd,  // figure: the records of $MFT, which the record's number lies past
    // A deleted file whose data lies only where its attribute list leads,
    // and the list lies in clusters other files hold now or wrote again.
    ListOverwritten,
};

struct NtFault {
    NtFaultKind kind = NtFaultKind::None;
    // The one number of the kinds that name one.
    int64_t figure = 0;
    // What the record's diagnosis found: which fault, the byte of the record
    // where it lies, the number that is wrong, the record's bytes; for a
    // field passed over, also what was taken in its place.
    struct {
        layout::MftRecordFault fault = layout::MftRecordFault::None;
        int64_t at = 0, value = 0, recordSize = 0, taken = 0;
    } record;
    // The data's sizes as the record gives them.
    struct {
        int64_t allocated = 0, data = 0, initialized = 0;
    } sizes;
    // Where the mapping pairs would begin in their attribute, and its length.
    struct {
        int64_t begin = 0, length = 0;
    } pairs;
    // The runs cover clusters first to last of the value; the record says
    // they end at highest and allocates `allocated` bytes, clusters 0 to
    // lastAllocated.
    struct {
        int64_t first = 0, last = 0, highest = 0, allocated = 0, lastAllocated = 0;
    } runs;
    // The $DATA attributes a record holds, and the room of the search.
    struct {
        int64_t count = 0, room = 0;
    } streams;
    explicit operator bool() const { return kind != NtFaultKind::None; }
};

inline NtFault MakeNtFault(NtFaultKind kind, int64_t figure = 0) {
    NtFault f;
    f.kind = kind;
    f.figure = figure;
    return f;
}

inline NtFault MakeNtSizesFault(int64_t allocated, int64_t data, int64_t initialized) {
    NtFault f = MakeNtFault(NtFaultKind::Sizes);
    f.sizes = {allocated, data, initialized};
    return f;
}

inline NtFault MakeNtPairsFault(int64_t begin, int64_t length) {
    NtFault f = MakeNtFault(NtFaultKind::PairsOutside);
    f.pairs = {begin, length};
    return f;
}

inline NtFault MakeNtCoverageFault(int64_t first, int64_t last, int64_t highest, int64_t allocated,
                                   int64_t lastAllocated) {
    NtFault f = MakeNtFault(NtFaultKind::Coverage);
    f.runs = {first, last, highest, allocated, lastAllocated};
    return f;
}

inline NtFault MakeNtHighestVcnFault(int64_t highest, int64_t last) {
    NtFault f = MakeNtFault(NtFaultKind::HighestVcn);
    f.runs.highest = highest;
    f.runs.last = last;
    return f;
}

inline NtFault MakeNtTooManyDataFault(int64_t count, int64_t room) {
    NtFault f = MakeNtFault(NtFaultKind::TooManyData);
    f.streams = {count, room};
    return f;
}

// The fault a record's diagnosis found; none when it found the record whole.
inline NtFault MakeNtRecordFault(const layout::MftRecordDiagnosis& d, size_t recordSize) {
    if (d.fault == layout::MftRecordFault::None) return NtFault{};
    NtFault f = MakeNtFault(NtFaultKind::Record);
    f.record = {d.fault, d.at, d.value, int64_t(recordSize), 0};
    return f;
}

// The field it passed over, as a Record fault with what was taken in its
// place; none when it passed over none.
inline NtFault MakeNtSparedFault(const layout::MftRecordDiagnosis& d, size_t recordSize) {
    if (d.spared == layout::MftRecordFault::None) return NtFault{};
    NtFault f = MakeNtFault(NtFaultKind::Record);
    f.record = {d.spared, d.sparedAt, d.sparedValue, int64_t(recordSize), d.sparedTaken};
    return f;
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
