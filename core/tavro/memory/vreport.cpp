/*
 * Builds and delivers the page allocator's two reports. The overrun report lists the offending
 * offset, the base address, the requested size and the page-rounded size in hexadecimal. It
 * appends this, after a time line, to the error log, then releases the caller's lock, shows a box
 * and ends the process. The release-failure report is only a box with fixed text.
 */
#include "core/tavro/memory/vreport.h"

#include "core/tavro/errors/terr.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Memory {

namespace {

std::string Hex8(uint32_t value) {
    char digits[9];
    vhex8(digits, value);
    digits[8] = '\0';
    return digits;
}

// Addresses are written at the full pointer width: eight digits would cut a
// 64-bit address into a wrong one.
std::string HexAddress(const void* p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    if (sizeof(void*) <= 4) return Hex8(static_cast<uint32_t>(v));
    return Hex8(static_cast<uint32_t>(v >> 32)) + Hex8(static_cast<uint32_t>(v));
}

}  // namespace

// Writes exactly eight digits from the right, four bits per digit, with no terminator; Hex8 adds
// that.
void vhex8(char* destination, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i, value >>= 4) destination[i] = kDigits[value & 0xF];
}

// For example, 5000 with 4096-byte pages gives 8192, and 0 gives 0.
uint64_t vpage_roundup(uint32_t size, uint32_t pageSize) {
    return (static_cast<uint64_t>(size) + pageSize - 1) / pageSize * pageSize;
}

std::string OverrunReportText(const void* base, uint32_t index, uint32_t size, uint64_t rounded) {
    return "DEBUG ERROR: Virtual Memory Overrun\n"
           "\n"
           "Data was written past the requested buffer size but within the system page size.\n"
           "\tIndex:\t\t0x" +
           Hex8(index) +
           "\n"
           "\tBase Address:\t0x" +
           HexAddress(base) +
           "\n"
           "\tRequest Size:\t0x" +
           Hex8(size) +
           "\n"
           "\tPage Size:\t0x" +
           Hex8(static_cast<uint32_t>(rounded));
}

std::string ReleaseFailureText() {
    return "DEBUG ERROR: Virtual Memory Release Failure\n"
           "\n"
           "The call to VirtualFree on the requested section of memory failed.\n"
           "Base Address:\n"
           "\t0x00000000\n"
           "Possible causes:\n"
           "\tVersion mismatch of vfree, valloc and vrealloc used on the section.\n"
           "\tThe Virtual Memory Manager's page system was corrupted.";
}

void vreport_overrun(std::unique_lock<std::mutex>& lock, const void* base, uint32_t index,
                     uint32_t size, uint64_t rounded) {
    const std::string text = OverrunReportText(base, index, size, rounded);
    // The record goes to the log before the box, so it survives a box that
    // is never answered.
    std::string record = ErrorHandling::FormatTimeLine().c_str();
    // Each line break becomes CRLF in the log record.
    for (char c : text) {
        if (c == '\n') record += '\r';
        record += c;
    }
    record += "\r\n" + std::string(70, '-') + "\r\n";
    {
        // The log object exists only inside this block, so it is destroyed before the box appears.
        ErrorHandling::TErr log;
        const Strings::TStr recordText(record);
        log.AppendRecord(&recordText, ErrorHandling::kErrorLogName, "");
    }
    // Unlocking before the box means other threads' allocator calls are not held up while it
    // waits; the process still ends afterwards.
    lock.unlock();
    MessageBoxA(nullptr, text.c_str(), kVAllocTitle, MB_ICONERROR);
    // The cast of -1 to UINT gives the exit code 0xFFFFFFFF.
    ExitProcess(static_cast<UINT>(-1));
}

void ShowReleaseFailure() {
    MessageBoxA(nullptr, ReleaseFailureText().c_str(), kVAllocTitle, MB_ICONERROR);
}

}  // namespace TAVRO::System::Memory
