// The elapsed-time line of a listing or a scan, for developers: shown only
// while the setting Debug.ShowProcessingTime is true. Works on any status
// record that has a `StartTick` (u32 milliseconds of GetTickCount) and an
// information log callback `LogInfo` taking a C string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/tavro/text/ansi.h"

// operation + " completed in " + ms + " ms  (" + s + " seconds)" for the time
// since startTick, or nothing while the setting is off.
std::optional<std::string> ProcessingTimeText(uint32_t startTick, std::string_view operation);
uint32_t CurrentTick();

template <class Status>
void StartTick(Status* status) {
    if (status != nullptr) status->StartTick = CurrentTick();
}

template <class Status>
void ShowProcessingTime(Status* status, std::string_view operation) {
    if (status == nullptr) return;
    const std::optional<std::string> line = ProcessingTimeText(status->StartTick, operation);
    if (line && status->LogInfo != nullptr) status->LogInfo(line->c_str());
}

template <class Status, TAVRO::System::Strings::AnsiStringLike A>
void ShowProcessingTime(Status* status, const A& operation) {
    ShowProcessingTime(status, std::string_view(TAVRO::Text::AsCStr(operation)));
}
