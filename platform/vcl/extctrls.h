// Timers, panels, splitters, bevels and pictures.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

namespace vcl {

// A timer fires OnTimer on the main thread, from the main loop, nested
// ProcessMessages and modal loops, once its interval has passed.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    AnsiString ClassName() const override { return "TTimer"; }

    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    Property<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned ms);
    Property<TTimer, unsigned, &TTimer::GetInterval, &TTimer::SetInterval> Interval{this};
    TNotifyEvent OnTimer;

    // Fires OnTimer now (tests; the loop calls it when due).
    void Fire();
    // Milliseconds (steady clock) at which it is next due; 0 when off.
    uint64_t DueAt() const { return dueAt_; }

private:
    void Restart();
    bool enabled_ = true;
    unsigned interval_ = 1000;
    uint64_t dueAt_ = 0;
};

class TCustomPanel : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    AnsiString ClassName() const override { return "TCustomPanel"; }
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    TBorderStyle BorderStyle = bsNone;
    int BorderWidth = 0;
    TAlignment Alignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
    AnsiString ClassName() const override { return "TPanel"; }
};

class TSplitter : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    AnsiString ClassName() const override { return "TSplitter"; }
    bool ResizeStyleUpdate = true;
    int MinSize = 30;
    TNotifyEvent OnMoved;
};

class TBevel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    AnsiString ClassName() const override { return "TBevel"; }
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    AnsiString ClassName() const override { return "TImage"; }
    TPicture* const Picture;
    bool Center = false;
    bool Proportional = false;
    bool Stretch = false;
    bool IncrementalDisplay = false;
    bool Transparent = false;

private:
    std::unique_ptr<TPicture> picture_;
};

}  // namespace vcl

using vcl::TBevel;
using vcl::TCustomPanel;
using vcl::TImage;
using vcl::TPanel;
using vcl::TSplitter;
using vcl::TTimer;
