/*
 * Reads the tick count and builds the developer's elapsed-time line, which is left out while
 * Debug.ShowProcessingTime is off.
 */
#include "core/tavro/text/processing_time.h"

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/win32.h"

uint32_t CurrentTick() { return GetTickCount(); }

std::optional<std::string> ProcessingTimeText(uint32_t startTick, std::string_view operation) {
    if (!Settings::ReadBool(Settings::Keys::DebugShowProcessingTime, false)) return std::nullopt;
    // Unsigned difference: right across the 49-day wrap of the tick count.
    const uint32_t ms = GetTickCount() - startTick;
    // The seconds are rounded down, so 1999 ms show as 1.
    return std::string(operation) + " completed in " + std::to_string(ms) + " ms  (" +
           std::to_string(ms / 1000) + " seconds)";
}
