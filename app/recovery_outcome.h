// The words a recovered file's message line ends with, and the summary of a
// recovery: a file written whole is "OK.", a file kept with unreadable parts
// or cut short says so with its numbers, and a file that could not be
// written says "Failed." (and why, where the disk layer knows it).
#pragma once

#include <cstdint>

#include "disk/source/recover_outcome.h"
#include "platform/vcl/vcl.h"

// The end of the line of a file the disk layer wrote (`written`) or failed.
AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written);

// "- recovered N file(s)", then how many of them are not whole, then how
// many failed; the counts say nothing when they are 0.
AnsiString RecoverySummary(uint32_t written, uint32_t incomplete, uint32_t failed);
