/*
 * Keeps the format database in memory by appending each field's text or signature bytes to the
 * pool and storing the resulting PoolRef in a record slot. AddRecord and UpdateRecord both go
 * through FillRecord. FillRecord fills a copy of the slot and writes it back only when every
 * append succeeded; otherwise it rolls the pool back to where it stood. Signature and footer texts
 * with a "0x" or "0X" prefix are decoded by HexTextToBytes, and any other text is stored as its
 * raw bytes. Bytes resolves a reference only when the whole run lies inside the used part of the
 * pool.
 */
#include "scan/formatdb/format_store.h"

#include <cstring>
#include <utility>

#include "core/tavro/memory/theap.h"
#include "core/tavro/memory/valloc.h"
#include "scan/formatdb/hex_text.h"

namespace mem = TAVRO::System::Memory;

TFormatStore::TFormatStore() {
    // Zeroing the whole table gives every unused slot empty references and zero numbers.
    std::memset(Records, 0, sizeof Records);
    Pool.Reset(kFormatInitialPool);
}

TFormatStore::~TFormatStore() {
    Count = 0;
    Pool.Release();
}

// Unlike a new store, a cleared store holds no pool block at all.
void TFormatStore::Clear() {
    Count = 0;
    std::memset(Records, 0, sizeof Records);
    Pool.Release();
}

// Only the pool's members are exchanged, so no block is copied or freed; the 1000-slot tables are
// swapped element by element.
void TFormatStore::Swap(TFormatStore& other) {
    std::swap(Pool.Data, other.Pool.Data);
    std::swap(Pool.Capacity, other.Pool.Capacity);
    std::swap(Pool.Used, other.Pool.Used);
    std::swap(Pool.GrowthStep, other.Pool.GrowthStep);
    std::swap(Records, other.Records);
    std::swap(Count, other.Count);
}

// An empty text gets {0, 0} without touching the pool and counts as success; a zero-length
// reference from AppendStr for a non-empty text is taken as a failed growth.
bool TFormatStore::PutText(TStr text, PoolRef& ref) {
    if (text.Length() == 0) {
        ref = {0, 0};
        return true;
    }
    ref = Pool.AppendStr(std::move(text));
    return ref.Length != 0;
}

bool TFormatStore::PutSignature(TStr text, PoolRef& ref) {
    // The reference is cleared first, so every failure path leaves it empty.
    ref = {0, 0};
    const uint32_t length = text.Length();
    if (length == 0) return true;
    const char* t = text.c_str();
    if (t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) {
        // Without the prefix the text's own bytes are stored, with no terminator.
        ref = Pool.Append(t, length);
        return ref.Length != 0;
    }
    mem::THeap bytes;
    HexTextToBytes(std::move(text), bytes);
    if (bytes.MemoryState.Flag != 1) return false;  // the buffer could not be had
    const uint32_t size = bytes.Size();
    // When no whole digit pair follows the prefix, nothing is stored, and that counts as success.
    if (size == 0) return true;
    ref = Pool.Append(bytes.Memory(), size);
    return ref.Length != 0;
}

// The success flag is dropped, so a failed growth and an empty text both give {0, 0}.
PoolRef TFormatStore::StoreSignature(TStr text) {
    PoolRef ref{0, 0};
    PutSignature(std::move(text), ref);
    return ref;
}

// Counts what PutSignature would store, without appending anything: "0x4D5A" has length 6, giving
// 6 / 2 - 1 = 2 bytes, and "0x4D5" has length 5, giving 1 byte.
uint32_t TFormatStore::SignatureSize(const TStr& text) {
    const uint32_t length = text.Length();
    if (length == 0) return 0;
    const char* t = text.c_str();
    if (t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return length;
    return length / 2 - 1;  // the digit pairs after "0x"; a last single digit is dropped
}

bool TFormatStore::FillRecord(FormatRecord& record, uint32_t slot, TStr name, TStr extension,
                              TStr signature, int32_t offset, TStr sizeFromFile, TStr footer,
                              int32_t maxSize, TStr checkUps, TStr group) {
    // The pool entries follow in the order of the fields; that order is part
    // of the stored format.
    const uint32_t mark = Pool.Used;
    FormatRecord r = record;  // Selected and the bytes after it stay
    // The && chain stops at the first failed append, so no later field adds bytes.
    bool ok = PutText(std::move(name), r.Name) && PutText(std::move(extension), r.Extension) &&
              PutSignature(std::move(signature), r.Signature);
    // The numeric fields never touch the pool, so they are simply set between the appends.
    r.Offset = offset;
    ok = ok && PutText(std::move(sizeFromFile), r.SizeFromFile) &&
         PutSignature(std::move(footer), r.Footer);
    r.MaxSize = maxSize;
    r.Index = slot;
    ok = ok && PutText(std::move(checkUps), r.CheckUps) && PutText(std::move(group), r.Group);
    // The bytes appended since the mark are zeroed and Used is put back, so a failed record leaves
    // no pool entry; the slot is untouched because only the copy r was changed.
    if (!ok) {
        if (Pool.Data != nullptr && Pool.Used > mark)
            std::memset(Pool.Data + mark, 0, Pool.Used - mark);
        Pool.Used = mark;
        return false;
    }
    record = r;
    return true;
}

FormatStoreResult TFormatStore::AddRecord(TStr name, TStr extension, TStr signature, int32_t offset,
                                          TStr sizeFromFile, TStr footer, int32_t maxSize,
                                          TStr checkUps, TStr group) {
    // Slot 999 is never filled here, because the limit is 999 records.
    if (Count >= kFormatMaxRecords) return FormatStoreResult::Full;
    if (!FillRecord(Records[Count], Count, std::move(name), std::move(extension),
                    std::move(signature), offset, std::move(sizeFromFile), std::move(footer),
                    maxSize, std::move(checkUps), std::move(group))) {
        return FormatStoreResult::NoMemory;
    }
    // The count grows only after a successful fill, so a NoMemory result leaves it as it was.
    ++Count;
    return FormatStoreResult::Stored;
}

FormatStoreResult TFormatStore::UpdateRecord(int32_t index, TStr name, TStr extension,
                                             TStr signature, int32_t offset, TStr sizeFromFile,
                                             TStr footer, int32_t maxSize, TStr checkUps,
                                             TStr group) {
    // Only the slot range is checked; the count is never changed here.
    if (index < 0 || index >= static_cast<int32_t>(kFormatMaxRecords))
        return FormatStoreResult::BadIndex;
    const uint32_t slot = static_cast<uint32_t>(index);
    if (!FillRecord(Records[slot], slot, std::move(name), std::move(extension),
                    std::move(signature), offset, std::move(sizeFromFile), std::move(footer),
                    maxSize, std::move(checkUps), std::move(group))) {
        return FormatStoreResult::NoMemory;
    }
    return FormatStoreResult::Stored;
}

void TFormatStore::ShrinkPool() {
    // Nothing to do when no spare capacity exists.
    if (Pool.Capacity <= Pool.Used) return;
    // An empty pool gives up its block entirely rather than keeping a zero-size one.
    if (Pool.Used == 0) {
        Pool.Release();
        return;
    }
    void* smaller = mem::vrealloc(Pool.Data, Pool.Used);
    if (smaller == nullptr) return;  // the larger block keeps every byte
    Pool.Data = static_cast<uint8_t*>(smaller);
    Pool.Capacity = Pool.Used;
}

const char* TFormatStore::Text(PoolRef ref) const { return Pool.TextAt(ref); }

FormatBytes TFormatStore::Bytes(PoolRef ref) const {
    // Offset is tested against Used first, so the subtraction below cannot wrap. For example, with
    // Used 100, Offset 90 and Length 20, 20 > 10 gives no bytes.
    if (Pool.Data == nullptr || ref.Length == 0 || ref.Offset >= Pool.Used) return {};
    if (ref.Length > Pool.Used - ref.Offset) return {};
    return {Pool.Data + ref.Offset, ref.Length};
}
