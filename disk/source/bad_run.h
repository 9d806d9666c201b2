// A run of unreadable units (sectors, bytes, MFT records) gathered as the
// reads meet them, so that a damaged area read piece after piece, or read
// again, is one report saying where it begins rather than one per piece.
// Each reader decides when it tells of a run: X_Drive when the run opens (its
// reads have no end at which to tell), the scans and the MFT reader when it
// ends (their lines give its length).
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct BadRun {
    uint64_t First = 0;
    uint64_t Count = 0;  // 0: no run
    DWORD Error = 0;     // why its first unit could not be read
};

class BadRunGather {
public:
    // Whether units from `first` continue the open run: they begin inside it
    // or right where it ends.
    bool Continues(uint64_t first) const {
        return open_.Count != 0 && first >= open_.First && first - open_.First <= open_.Count;
    }
    // Adds `count` (at least 1) units from `first`. True when they continued
    // the open run, which now reaches as far as they do; false when they
    // opened a run of their own in its place (a reader that tells of runs as
    // they end closes the open one first).
    bool Add(uint64_t first, uint64_t count, DWORD error) {
        if (Continues(first)) {
            const uint64_t reach = first - open_.First + count;
            if (reach > open_.Count) open_.Count = reach;
            return true;
        }
        open_ = BadRun{first, count, error};
        return false;
    }
    // Takes the open run; false when none is open.
    bool Close(BadRun& run) {
        if (open_.Count == 0) return false;
        run = open_;
        open_ = BadRun{};
        return true;
    }
    void Clear() { open_ = BadRun{}; }

private:
    BadRun open_;
};
