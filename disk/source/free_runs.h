// How the free-space decoders of the file systems hand on what they find.
#pragma once

#include <cstdint>
#include <functional>

// Receives each run of free clusters, in ascending order, adjacent runs
// already joined; false stops the decoding.
using FreeRunSink = std::function<bool(uint64_t first, uint64_t count)>;
