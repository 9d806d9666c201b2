// A growable array of fixed-size elements in one block of the page
// allocator. Elements are addressed by 1-based index, never by pointer, so
// the block may move when it grows.
#pragma once

#include <cstdint>

namespace TAVRO::System::SpecialMemoryStructures {

class TStaticArray {
public:
    TStaticArray() = default;
    ~TStaticArray();
    TStaticArray(const TStaticArray&) = delete;
    TStaticArray& operator=(const TStaticArray&) = delete;

    // Copies one element to the end and returns its index; 0 when the array
    // was never sized (element size 0), is full, or cannot grow. A failed
    // growth keeps the block and every element stored before.
    uint32_t Append(const void* element);
    // The element at a 1-based index, or nullptr when the index names none.
    void* At(uint32_t index) const;

    // Replaces the block by a zeroed one of `capacity` bytes for elements of
    // `elementSize` bytes, with no elements. False (and no block) when the
    // block cannot be had.
    bool Reset(uint32_t capacity, uint32_t elementSize, uint32_t growthStep);
    // Frees the block; the sizes stay, the count becomes 0.
    void Release();

    uint8_t* Data = nullptr;
    uint32_t Capacity = 0;          // bytes in the block
    uint32_t Count = 0;             // elements stored
    uint32_t LastIndex = 0;         // index of the last appended element
    uint32_t ElementSize = 0;       // bytes per element
    uint32_t GrowthStep = 0x10000;  // bytes added per growth step

    // 0xFFFFFFFF names the root of a tree, so no element may get that index.
    static constexpr uint32_t kMaxCount = 0xFFFFFFFEu;

protected:
    // Makes room for `extra` more elements; false leaves the array unchanged.
    bool Reserve(uint32_t extra);
};

}  // namespace TAVRO::System::SpecialMemoryStructures

using TAVRO::System::SpecialMemoryStructures::TStaticArray;
