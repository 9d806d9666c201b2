// Internal: the steps of the main loop that the controls feed.
#pragma once

#include <cstdint>

namespace vcl {

class TTimer;

// Milliseconds of a steady clock.
uint64_t SteadyMs();
void RegisterTimer(TTimer* timer);
void UnregisterTimer(TTimer* timer);
// Fires the timers that are due; true when one fired.
bool ServeTimers();
// Milliseconds until the next timer is due (-1: none).
int MsUntilNextTimer();
// One pass of everything pending: input, synchronised calls and posted
// messages, due timers. True when anything ran.
bool ServePending();

}  // namespace vcl
