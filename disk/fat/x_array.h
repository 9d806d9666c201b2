// A growable array of plain values in the C runtime heap, as the FAT chain
// builder and the FAT writer pass cluster lists around.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

template <typename T>
struct X_Array {
    static_assert(std::is_trivially_copyable_v<T>);
    int32_t Capacity = 0;
    int32_t Count = 0;
    T* Items = nullptr;

    X_Array() = default;
    X_Array(const X_Array&) = delete;
    X_Array& operator=(const X_Array&) = delete;
    ~X_Array() { Release(); }

    // Index of the new item, -1 when the block cannot grow.
    int32_t Add(T value) {
        if (!Items) {
            Items = static_cast<T*>(std::malloc(10 * sizeof(T)));
            if (!Items) return -1;
            Capacity = 10;
            Count = 0;
        }
        if (Count >= Capacity) {
            if (Capacity > INT32_MAX / 2) return -1;
            T* grown =
                static_cast<T*>(std::realloc(Items, static_cast<size_t>(Capacity) * 2 * sizeof(T)));
            if (!grown) return -1;
            Items = grown;
            Capacity *= 2;
        }
        Items[Count] = value;
        return Count++;
    }

    void Release() {
        std::free(Items);
        Items = nullptr;
        Capacity = 0;
        Count = 0;
    }
};
