#include "core/tavro/containers/variable_dynamic_array.h"

#include <cstring>

#include "core/tavro/files/tfile.h"
#include "core/tavro/memory/valloc.h"

namespace TAVRO::System::SpecialMemoryStructures {

namespace mem = TAVRO::System::Memory;
using Strings::TStr;

TVariableDynamicArray::~TVariableDynamicArray() { Release(); }

void TVariableDynamicArray::Release() {
    if (Data != nullptr) mem::vfree(Data);
    Data = nullptr;
    Capacity = 0;
    Used = 0;
}

bool TVariableDynamicArray::Reset(uint32_t capacity) {
    Release();
    if (capacity == 0) return true;
    Data = static_cast<uint8_t*>(mem::valloc(capacity));
    if (Data == nullptr) return false;
    Capacity = capacity;
    return true;
}

PoolRef TVariableDynamicArray::Append(const void* bytes, uint32_t n) {
    if (n == 0 || bytes == nullptr) return {0, 0};
    // 64-bit sums: a pool near 4 GiB must not wrap into "fits".
    const uint64_t need = static_cast<uint64_t>(Used) + n;
    if (need > 0xFFFFFFFFull) return {0, 0};
    const auto* src = static_cast<const uint8_t*>(bytes);
    // Bytes taken from the pool itself are found again after the block moves.
    const bool inside = Data != nullptr && src >= Data && src < Data + Capacity;
    const size_t srcOffset = inside ? static_cast<size_t>(src - Data) : 0;
    if (need > Capacity || Data == nullptr) {
        if (GrowthStep == 0) return {0, 0};
        const uint64_t steps = (need - Capacity + GrowthStep - 1) / GrowthStep;
        const uint64_t newCapacity = Capacity + steps * static_cast<uint64_t>(GrowthStep);
        if (newCapacity > 0xFFFFFFFFull) return {0, 0};
        void* grown = mem::vrealloc(Data, static_cast<uint32_t>(newCapacity));
        if (grown == nullptr) return {0, 0};  // the old block stays as it was
        Data = static_cast<uint8_t*>(grown);
        Capacity = static_cast<uint32_t>(newCapacity);
        if (inside) src = Data + srcOffset;
    }
    std::memmove(Data + Used, src, n);
    const PoolRef ref{Used, n};
    Used += n;
    return ref;
}

PoolRef TVariableDynamicArray::AppendStr(TStr text) {
    const uint32_t length = text.Length();
    if (length == 0) return {0, 0};
    return Append(text.c_str(), length + 1);
}

bool TVariableDynamicArray::LoadFromFile(const char* path) {
    Release();
    // The file object lives only here: a pool that never loads a file (every
    // store of the source cache's thousand slots) costs no file object.
    Files::TFile file;
    if (path == nullptr || !file.Open(TStr(path))) return false;
    const uint32_t size = file.Size();
    bool ok = size != 0xFFFFFFFFu;
    if (ok && size != 0) {
        Data = static_cast<uint8_t*>(mem::valloc(size));
        ok = Data != nullptr;
        if (ok) {
            Capacity = Used = size;
            ok = file.Read(Data, size);
        }
    }
    file.Close();
    if (!ok) Release();
    return ok;
}

const char* TVariableDynamicArray::TextAt(PoolRef ref) const {
    if (Data == nullptr || ref.Length == 0 || ref.Offset >= Used) return "";
    if (ref.Length > Used - ref.Offset) return "";
    const auto* text = reinterpret_cast<const char*>(Data + ref.Offset);
    if (std::memchr(text, '\0', ref.Length) == nullptr) return "";
    return text;
}

}  // namespace TAVRO::System::SpecialMemoryStructures
