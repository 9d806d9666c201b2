/*
 * Keeps a process-wide list of live timers that the loop polls: ServeTimers fires each registered
 * timer whose due time has passed, and MsUntilNextTimer tells the loop how long it may sleep. A
 * timer registers itself when built, unregisters when destroyed, and recomputes its due time from
 * the steady clock whenever it is enabled, re-timed or fired; a due time of 0 marks it off.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/loop.h"
#include "platform/vcl/mainthread.h"

namespace vcl {
namespace {
std::vector<TTimer*>& Timers() {
    static std::vector<TTimer*> timers;
    return timers;
}
}  // namespace

uint64_t SteadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A timer already listed is not added twice, so it fires at most once per pass.
void RegisterTimer(TTimer* timer) {
    auto& timers = Timers();
    if (std::find(timers.begin(), timers.end(), timer) == timers.end()) timers.push_back(timer);
}

void UnregisterTimer(TTimer* timer) {
    auto& timers = Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}

bool ServeTimers() {
    // Other threads never fire timers; false tells the caller nothing ran.
    if (!IsMainThread()) return false;
    uint64_t now = SteadyMs();
    // A handler may create, stop or free timers: work on a copy and check
    // that each is still registered before firing it.
    std::vector<TTimer*> due;
    for (TTimer* t : Timers())
        if (t->DueAt() != 0 && t->DueAt() <= now) due.push_back(t);
    bool fired = false;
    for (TTimer* t : due) {
        auto& timers = Timers();
        if (std::find(timers.begin(), timers.end(), t) == timers.end() || t->DueAt() == 0 ||
            t->DueAt() > now)
            continue;
        SafeCall(t, [t] { t->Fire(); });
        fired = true;
    }
    return fired;
}

// Gives -1 when no timer is on and 0 for an overdue one; a timer due at 1200 with now at 1000
// gives 200.
int MsUntilNextTimer() {
    uint64_t now = SteadyMs();
    int64_t best = -1;
    for (TTimer* t : Timers()) {
        if (t->DueAt() == 0) continue;
        int64_t wait = t->DueAt() > now ? static_cast<int64_t>(t->DueAt() - now) : 0;
        if (best < 0 || wait < best) best = wait;
    }
    return static_cast<int>(best);
}

// --- TTimer --------------------------------------------------------------------------------
TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    RegisterTimer(this);
    Restart();
}

TTimer::~TTimer() { UnregisterTimer(this); }

void TTimer::SetEnabled(bool value) {
    OnMainThread([&] {
        enabled_ = value;
        Restart();
    });
}

void TTimer::SetInterval(unsigned ms) {
    OnMainThread([&] {
        interval_ = ms;
        Restart();
    });
}

void TTimer::Restart() {
    // WakeMainThread lets a loop that is already sleeping recompute its wait for the new due time.
    dueAt_ = enabled_ && interval_ > 0 ? SteadyMs() + interval_ : 0;
    WakeMainThread();
}

void TTimer::Fire() {
    // The next tick counts from now, so a slow handler does not pile up ticks.
    Restart();
    if (OnTimer) OnTimer(this);
}

// --- TImage ------------------------------------------------------------------------------
TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner), Picture(new TPicture), picture_(Picture) {
    Width = 105;
    Height = 105;
}

TImage::~TImage() = default;

}  // namespace vcl
