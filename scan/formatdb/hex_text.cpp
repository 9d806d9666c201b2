/*
 * Converts between the editor's hexadecimal byte text and byte runs. HexTextToBytes upper-cases
 * the text, then decodes each digit pair after the two-character prefix with HexPairToByte. The
 * BytesTo functions go the other way, to hexadecimal text or to an ASCII rendering.
 */
#include "scan/formatdb/hex_text.h"

#include <string>

#include "platform/win32/win32.h"

using TAVRO::System::Memory::THeap;
using TAVRO::System::Strings::kInvalidString;
using TAVRO::System::Strings::TStr;

uint8_t HexPairToByte(char high, char low) {
    // The pair is one 16-bit number from which both characters lose the code
    // of '0' at once, so a first character below '0' borrows from the second.
    uint32_t pair = static_cast<uint8_t>(high) + 256u * static_cast<uint8_t>(low);
    // Example "4D": pair = 0x34 + 256 * 0x44 = 0x4434, and minus 0x3030 gives 0x1404. So h = 4 and
    // l = 20, which is above 9 and becomes 13, and the byte is 0x4D.
    uint32_t digits = (pair - 0x3030u) & 0xFFFFu;
    uint32_t h = digits & 0xFFu, l = digits >> 8;
    if (h > 9) h = (h - 7) & 0xFFu;
    if (l > 9) l = (l - 7) & 0xFFu;
    return static_cast<uint8_t>(16u * h + l);
}

void HexTextToBytes(TStr text, THeap& out) {
    const uint32_t n = text.Length();
    // Upper-casing first matters: 'a' would give 49 - 7 = 42 instead of 10.
    if (n > 0) CharUpperBuffA(text.Data(), n);
    // The n >= 2 guard keeps n / 2 - 1 from wrapping for a text of length 0 or 1.
    const uint32_t pairs = n >= 2 ? n / 2 - 1 : 0;
    if (!out.Alloc(pairs)) return;
    const char* t = text.c_str();
    uint8_t* bytes = static_cast<uint8_t*>(out.Memory());
    // The loop starts past the prefix, and i + 1 < n drops a last single digit.
    for (uint32_t i = 2; i + 1 < n; i += 2) bytes[(i - 2) / 2] = HexPairToByte(t[i], t[i + 1]);
}

TStr BytesToHexText(const uint8_t* bytes, uint32_t count, uint32_t radix) {
    std::string text = "0x";
    text.reserve(2 + 2 * static_cast<size_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        // The padding "0" keeps two digits per byte in radix 16; for example, 0x0A gives "0A".
        if (bytes[i] < 16) text += '0';
        text += TStr::FromNumber(bytes[i], static_cast<int32_t>(radix)).c_str();
    }
    return TStr(text);
}

TStr BytesToHexText(THeap& buffer, uint32_t radix) {
    const uint32_t size = buffer.Size();
    if (size == 0xFFFFFFFFu) return TStr("0x");
    return BytesToHexText(static_cast<const uint8_t*>(buffer.Memory()), size, radix);
}

TStr BytesToAsciiText(THeap& buffer) {
    const uint32_t size = buffer.Size();
    if (size == 0 || size == 0xFFFFFFFFu) return TStr(kInvalidString);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.Memory());
    std::string text;
    text.reserve(size);
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] == 0) {
            text += "(0)";
        } else {
            text += static_cast<char>(bytes[i]);
        }
    }
    return TStr(text);
}
