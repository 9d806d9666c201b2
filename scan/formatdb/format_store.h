// The format database in memory: the string pool, the table of 1000 record
// slots and the record count, as "vzstr.dat" and "vzfmt.dat" hold them.
#pragma once

#include <cstdint>

#include "core/tavro/containers/variable_dynamic_array.h"
#include "core/tavro/strings/tstr.h"
#include "scan/formatdb/format_record.h"

// The editor fills at most 999 slots, although the table has 1000.
inline constexpr uint32_t kFormatMaxRecords = 999;
// Pool size of a new store.
inline constexpr uint32_t kFormatInitialPool = 1000;

enum class FormatStoreResult {
    Stored,
    Full,      // AddRecord: the table holds kFormatMaxRecords records
    BadIndex,  // UpdateRecord: the slot is outside 0 to 998
    NoMemory,  // the pool could not grow; nothing was changed
};

// A byte run of the pool; empty when the reference yields nothing.
struct FormatBytes {
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;
};

class TFormatStore {
public:
    using TStr = TAVRO::System::Strings::TStr;

    // A pool of 1000 bytes with nothing used, no records, a zeroed table.
    TFormatStore();
    // Count 0, the pool's block freed; writes nothing.
    ~TFormatStore();
    TFormatStore(const TFormatStore&) = delete;
    TFormatStore& operator=(const TFormatStore&) = delete;

    // Appends one record in slot Count. The texts go to the pool in the
    // order of the fields; a failed growth takes back every byte appended
    // for this record and leaves the slot and the count as they were.
    FormatStoreResult AddRecord(TStr name, TStr extension, TStr signature, int32_t offset,
                                TStr sizeFromFile, TStr footer, int32_t maxSize, TStr checkUps,
                                TStr group);
    // Rewrites the fields of slot `index` (0 to 998), all or nothing; the old
    // entries stay in the pool as dead bytes until the next flush.
    FormatStoreResult UpdateRecord(int32_t index, TStr name, TStr extension, TStr signature,
                                   int32_t offset, TStr sizeFromFile, TStr footer, int32_t maxSize,
                                   TStr checkUps, TStr group);
    // A signature or footer text into the pool: "0x" or "0X" and digit pairs
    // as the bytes they give, any other text as its own bytes; {0, 0} for the
    // empty text (and when the pool cannot grow).
    PoolRef StoreSignature(TStr text);
    // The number of bytes StoreSignature stores for a text.
    static uint32_t SignatureSize(const TStr& text);
    // Makes the capacity equal to the used size. When the block cannot be
    // made smaller it is kept as it is; no stored byte is ever lost.
    void ShrinkPool();

    // Resolving a reference, as every reader does: data only when the length
    // is not 0, the pool holds a block and the whole run lies in the used
    // part; otherwise the empty text (or no bytes).
    const char* Text(PoolRef ref) const;
    FormatBytes Bytes(PoolRef ref) const;

    // No records and an empty pool (no block).
    void Clear();
    // Exchanges the contents of two stores (pool blocks, table and count).
    void Swap(TFormatStore& other);

    TVariableDynamicArray Pool;
    FormatRecord Records[kFormatSlots];
    uint32_t Count = 0;

private:
    bool FillRecord(FormatRecord& record, uint32_t slot, TStr name, TStr extension, TStr signature,
                    int32_t offset, TStr sizeFromFile, TStr footer, int32_t maxSize, TStr checkUps,
                    TStr group);
    bool PutText(TStr text, PoolRef& ref);
    bool PutSignature(TStr text, PoolRef& ref);
};
