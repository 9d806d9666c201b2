// LZNT1: the compression of NTFS compression units.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kNtLznt1ChunkBytes = 4096;

// Decodes one compression unit. The destination is filled in whole 4096-byte
// blocks, one per chunk, each short chunk padded with zeros; decoding ends at
// the end of the source, at a zero chunk header, or when the destination is
// full. 0 on success, -1 on bad data (the destination then holds what was
// decoded so far). Every token is checked against both buffers. `produced`,
// when given, receives the bytes of whole chunks decoded (up to the damaged
// one): past them the destination holds nothing of the unit.
int NtLznt1Decode(uint8_t* destination, size_t destinationSize, const uint8_t* source,
                  size_t sourceSize, size_t* produced = nullptr);
