// Raw memory routines and bit helpers; no state, callable on any thread.
#pragma once

#include <cstdint>

namespace TAVRO::System::Memory {

// 1 when the n bytes are equal, else 0; n = 0 gives 0.
int MemEqual(const void* a, const void* b, uint32_t n);
// Copies n bytes, correct for overlapping ranges.
void MemMove(void* dst, const void* src, uint32_t n);
// Sets n bytes to value; a null dst does nothing.
void MemFill(void* dst, uint32_t n, uint8_t value);
// Moves the count bytes at buf down to buf - distance (a negative distance
// shifts right); 0 or null does nothing.
void MemShiftLeft(void* buf, uint32_t count, int32_t distance);
// Moves the count bytes at buf up to buf + distance (a negative distance
// shifts left); 0 or null does nothing.
void MemShiftRight(void* buf, uint32_t count, int32_t distance);

// Callbacks return 0 to stop the search, anything else to go on.
typedef int (*MemFindCallback)(uint32_t offset);
typedef int (*PatternSearchCallback)(void* context, uint32_t offset);

// Calls the callback with the offset of every hit (overlapping hits too), in
// rising order. A pattern longer than the buffer or of length 0 gives no
// call. Always true.
bool MemFindPattern(const void* buf, const void* pattern, uint32_t bufLen, uint32_t patLen,
                    MemFindCallback callback);
bool PatternSearch(const void* buf, const void* pattern, uint32_t bufLen, uint32_t patLen,
                   PatternSearchCallback callback, void* context);

// Bit index & 31 of the u32 at word index / 32 (arithmetic shift).
void SetBit(uint32_t* bits, int32_t index, bool value);
bool TestBit(uint32_t word, int32_t bit);

}  // namespace TAVRO::System::Memory
