// Internal: the common part of every widget peer.
#pragma once

#include <QPointer>
#include <QWidget>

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

class WidgetPeer : public ControlPeer {
public:
    WidgetPeer(TControl* control, QWidget* widget);
    ~WidgetPeer() override;
    void Sync() override;
    void Note(PeerNote note, long a, long b, void* p) override;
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
};

}  // namespace vcl::qt
