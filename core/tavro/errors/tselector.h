// A two-state flag whose checks log a refusal record when the flag is not in
// the state an operation needs.
#pragma once

#include <cstdint>

#include "core/tavro/errors/terr.h"

namespace TAVRO::System::Checking {

using TAVRO::System::ErrorHandling::TErr;
using TAVRO::System::Strings::TStr;

// The refusal text quoted in every refusal record.
inline constexpr const char* kExecutionRefused = "Выполнение запрещено";
inline constexpr const char* kFlagAlreadySet = "Флаг уже установлен";
inline constexpr const char* kFlagNotSet = "Флаг не установлен";

class TSelector {
public:
    TSelector();
    TSelector(const TSelector&) = delete;
    TSelector& operator=(const TSelector&) = delete;

    void SetMessages(TStr alreadySet, TStr notSet);
    // True when set; otherwise a refusal record with MsgNotSet.
    bool CheckSet(TStr method);
    // True when clear; otherwise a refusal record with MsgAlreadySet.
    bool CheckNotSet(TStr method);
    // The same for a method name given as a C string: the name becomes a
    // string only when a refusal is logged, so a passing check allocates
    // nothing (and cannot fail).
    bool CheckSet(const char* method) { return Flag != 0 || CheckSet(TStr(method)); }
    bool CheckNotSet(const char* method) { return Flag == 0 || CheckNotSet(TStr(method)); }

    uint8_t Flag = 0;
    TStr MsgAlreadySet;
    TStr MsgNotSet;
    TErr Err;
};

}  // namespace TAVRO::System::Checking
