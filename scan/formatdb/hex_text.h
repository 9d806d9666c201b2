// Byte strings as the format editor shows and accepts them: "0x" followed by
// two upper-case hexadecimal digits per byte, and the ASCII rendering of a
// byte run.
#pragma once

#include <cstdint>

#include "core/tavro/memory/theap.h"
#include "core/tavro/strings/tstr.h"

// Fills `out` (which holds no block yet) with the bytes of the digit pairs
// after the text's two-character prefix; a last single digit is ignored and
// no character is validated.
void HexTextToBytes(TAVRO::System::Strings::TStr text, TAVRO::System::Memory::THeap& out);

// The byte value of one pair of hexadecimal digits, by the digits' arithmetic
// ('Z' and the like give a byte too).
uint8_t HexPairToByte(char high, char low);

// "0x" and every byte as its digits in `radix`, a byte below 16 with a
// leading "0" (with radix 16: exactly two digits per byte).
TAVRO::System::Strings::TStr BytesToHexText(const uint8_t* bytes, uint32_t count, uint32_t radix);
TAVRO::System::Strings::TStr BytesToHexText(TAVRO::System::Memory::THeap& buffer, uint32_t radix);

// Every byte as one character, a zero byte as "(0)"; an empty buffer gives
// the library's invalid-text marker.
TAVRO::System::Strings::TStr BytesToAsciiText(TAVRO::System::Memory::THeap& buffer);
