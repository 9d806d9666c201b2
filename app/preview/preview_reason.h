// Why the data of a previewed file cannot be shown whole, in the words the
// preview's caption and the message list give the user.
#pragma once

#include <cstdint>
#include <string>

#include "disk/source/recover_outcome.h"
#include "platform/win32/types.h"

// The reason, without a closing period, that the memory read of a file of
// `size` bytes did not give it whole: what the read's outcome tells (bytes
// that could not be read, the source's end, a cut, data overwritten, a first
// cluster the volume does not have), else
// the system's text for `readError` when that code is a failed read of the
// source. Empty when neither tells anything.
std::string PreviewUnreadableReason(const RecoverOutcome& outcome, uint64_t size, DWORD readError);
