// The page allocator's two reports.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace TAVRO::System::Memory {

inline constexpr const char* kVAllocTitle = "Quorbit Runtime Library";

// Eight upper-case hexadecimal digits, most significant first.
void vhex8(char* destination, uint32_t value);
// size rounded up to whole pages, in 64 bits so that it cannot wrap.
uint64_t vpage_roundup(uint32_t size, uint32_t pageSize);
// The text of the overrun report.
std::string OverrunReportText(const void* base, uint32_t index, uint32_t size, uint64_t rounded);
// Appends the report to "~error.log", releases the allocator's lock, shows the
// report and ends the process with exit code -1.
[[noreturn]] void vreport_overrun(std::unique_lock<std::mutex>& lock, const void* base,
                                  uint32_t index, uint32_t size, uint64_t rounded);
// The release-failure box; called without the allocator's lock.
void ShowReleaseFailure();
std::string ReleaseFailureText();

}  // namespace TAVRO::System::Memory
