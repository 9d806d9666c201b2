/*
 * Checks of a selector's Flag. A passing check only reads Flag; a failing one adds Flag as a dump
 * line and logs a refusal record with the matching message.
 */
#include "core/tavro/errors/tselector.h"

namespace TAVRO::System::Checking {

TSelector::TSelector() : MsgAlreadySet(kFlagAlreadySet), MsgNotSet(kFlagNotSet) {}

void TSelector::SetMessages(TStr alreadySet, TStr notSet) {
    MsgAlreadySet = std::move(alreadySet);
    MsgNotSet = std::move(notSet);
}

// WriteMessage clears the dump afterwards, so each refusal record carries one Flag line.
bool TSelector::CheckSet(TStr method) {
    if (Flag != 0) return true;
    Err.AddNumber("Flag", Flag);
    Err.WriteMessage(std::move(method), kExecutionRefused, MsgNotSet);
    return false;
}

bool TSelector::CheckNotSet(TStr method) {
    if (Flag == 0) return true;
    Err.AddNumber("Flag", Flag);
    Err.WriteMessage(std::move(method), kExecutionRefused, MsgAlreadySet);
    return false;
}

}  // namespace TAVRO::System::Checking
