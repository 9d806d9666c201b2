// Internal: the common part of every widget peer.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/vcl/vcl.h"

namespace vcl::qt {

// Qt's key code of a key event as a Windows virtual-key code (0: none).
WORD VirtualKey(int qtKey);
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
TMouseButton ButtonOf(Qt::MouseButton button);
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
QFont ToQFont(const FontInfo& font);
// A "&File" caption as Qt writes it ("&&" stays a literal ampersand).
QString Text(const AnsiString& text);
AnsiString FromQString(const QString& text);
// The parent widget that children of the control go into.
QWidget* ContainerOf(const TControl* control);
// The control a widget shows (through its parents inside its window);
// nullptr when none, also for the windows of Qt's own dialogs.
TControl* ControlOfWidget(QObject* widget);

// A running hash of what a view shows, so that a view is painted again only
// when something on it changed: rows are plain objects that code changes
// without telling anyone.
class ShownState {
public:
    void Add(size_t part) {
        value_ ^= part + 0x9e3779b97f4a7c15ULL + (value_ << 6) + (value_ >> 2);
    }
    void Add(const AnsiString& text) { Add(std::hash<std::string>()(text.str())); }
    void Add(const FontInfo& font) {
        Add(font.Name);
        Add(static_cast<size_t>(font.Height) * 31 + font.Color);
        Add(font.Style.Contains(fsBold) + 2 * font.Style.Contains(fsItalic) +
            4 * font.Style.Contains(fsUnderline) + 8 * font.Style.Contains(fsStrikeOut));
    }
    size_t Value() const { return value_; }

private:
    size_t value_ = 0;
};
// Rows looked at from the first one on screen: more than any screen shows.
inline constexpr int kRowsOnScreen = 512;

class WidgetPeer : public ControlPeer {
public:
    WidgetPeer(TControl* control, QWidget* widget);
    ~WidgetPeer() override;
    void Sync() override;
    void Note(PeerNote note, long a, long b, void* p) override;
    // As Qt lays the text out: its font's advance, or its lines wrapped at
    // word boundaries as a word-wrapping label breaks them.
    bool MeasureText(const AnsiString& text, const FontInfo& font, int wrapWidth,
                     TSize& extent) override;
    QWidget* Widget() const { return widget_; }
    // Where children's widgets go (the widget itself unless overridden).
    virtual QWidget* Container() const { return widget_; }
    TControl* Control() const { return control_; }

protected:
    // Geometry, visibility, enabled state, font, colour and hint.
    void SyncCommon();
    // Mouse presses, releases and double clicks on `target` become the
    // control's events; withClick adds OnClick for widgets that have no
    // click signal of their own (labels, panels, pictures, the form).
    void ForwardMouse(QWidget* target, bool withClick);
    TControl* control_;
    QPointer<QWidget> widget_;
    bool manageGeometry_ = true;

private:
    struct MouseForward : QObject {
        TControl* control = nullptr;
        bool withClick = false;
        bool eventFilter(QObject* object, QEvent* event) override;
    };
    MouseForward mouse_;
    // The metrics of the font last measured in: a list measures each line
    // it takes in the same font.
    QFont measuredFont_;
    std::optional<QFontMetrics> metrics_;
};

}  // namespace vcl::qt
