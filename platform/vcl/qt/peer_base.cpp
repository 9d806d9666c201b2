/*
 * Converts between Qt and the control library: key codes, modifier and button states, colours,
 * fonts and text. WidgetPeer ties a control to its widget by storing the control's address in the
 * widget's vclControl property, which ControlOfWidget reads back while walking up the parents.
 * SyncCommon copies geometry, enabled state, hint, font and visibility onto the widget.
 * MouseForward turns presses, releases and double clicks on a widget into the control's MouseDown,
 * MouseUp, Click and DblClick.
 */
#include "platform/vcl/qt/peer_base.h"

#include <QMouseEvent>
#include <QVariant>
#include <limits>

namespace vcl::qt {

WORD VirtualKey(int key) {
    // Qt's codes for A to Z and 0 to 9 are their ASCII values and are passed through unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<WORD>(key);
    // Function keys keep their offset from F1: F5 gives VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            // Any key not listed here has no virtual key and gives 0.
            return 0;
    }
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift << ssShift;
    if (modifiers & Qt::ControlModifier) shift << ssCtrl;
    if (modifiers & Qt::AltModifier) shift << ssAlt;
    if (buttons & Qt::LeftButton) shift << ssLeft;
    if (buttons & Qt::RightButton) shift << ssRight;
    if (buttons & Qt::MiddleButton) shift << ssMiddle;
    return shift;
}

TMouseButton ButtonOf(Qt::MouseButton button) {
    if (button == Qt::RightButton) return mbRight;
    if (button == Qt::MiddleButton) return mbMiddle;
    // Every other button, and no button at all, counts as the left one.
    return mbLeft;
}

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    // The colour is resolved to RGB first; the resulting QColor is always opaque.
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ToQFont(const FontInfo& info) {
    QFont font(QString::fromStdString(info.Name.str()));
    // A negative height is a pixel size as it stands, so -13 gives 13 pixels. A positive one is
    // scaled by 3/4 with integer division, at least 1: 12 gives 9, and 1 gives 0, raised to 1. A
    // height of 0 leaves the font's default size.
    if (info.Height < 0)
        font.setPixelSize(-info.Height);
    else if (info.Height > 0)
        font.setPixelSize(info.Height * 3 / 4 > 0 ? info.Height * 3 / 4 : 1);
    font.setBold(info.Style.Contains(fsBold));
    font.setItalic(info.Style.Contains(fsItalic));
    font.setUnderline(info.Style.Contains(fsUnderline));
    font.setStrikeOut(info.Style.Contains(fsStrikeOut));
    return font;
}

QFont ToQFont(const TFont& font) { return ToQFont(font.Info()); }

// Both directions treat the bytes as UTF-8, and the length is passed so the whole string is
// converted.
QString Text(const AnsiString& text) { return QString::fromUtf8(text.c_str(), text.Length()); }

AnsiString FromQString(const QString& text) { return AnsiString(text.toUtf8().toStdString()); }

QWidget* ContainerOf(const TControl* control) {
    // Null when the control is null, has no peer, or its peer is not a widget peer.
    auto* peer = control ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
    return peer ? peer->Container() : nullptr;
}

TControl* ControlOfWidget(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        QVariant v = o->property("vclControl");
        if (v.isValid()) return reinterpret_cast<TControl*>(v.value<quintptr>());
        // A window of Qt's own (a file dialog, a message box) belongs to no
        // control, even when a form's window is its parent.
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
    }
    return nullptr;
}

WidgetPeer::WidgetPeer(TControl* control, QWidget* widget) : control_(control), widget_(widget) {
    // The address stored here is what ControlOfWidget turns back into the control.
    widget->setProperty("vclControl", QVariant::fromValue(reinterpret_cast<quintptr>(control)));
    widget->setObjectName(Text(control->Name));
}

WidgetPeer::~WidgetPeer() {
    // A parent widget may have taken this one with it already.
    if (widget_) delete widget_.data();
}

void WidgetPeer::Sync() { SyncCommon(); }

void WidgetPeer::Note(PeerNote note, long, long, void*) {
    // Only a reset or a show resynchronises; every other note does nothing here.
    if (note == PeerNote::Reset || note == PeerNote::Shown) Sync();
}

bool WidgetPeer::MeasureText(const AnsiString& text, const FontInfo& font, int wrapWidth,
                             TSize& extent) {
    const QFont qfont = ToQFont(font);
    // The metrics are rebuilt only when the font differs from the last one measured, so repeated
    // measuring with one font reuses them.
    if (!metrics_ || measuredFont_ != qfont) {
        measuredFont_ = qfont;
        metrics_.emplace(qfont);
    }
    const QString shown = Text(text);
    if (wrapWidth <= 0) {
        // Without a wrap width the text is a single line: its advance by the font's line height.
        extent = {metrics_->horizontalAdvance(shown), metrics_->height()};
        return true;
    }
    // The rectangle is tall enough that its height never cuts off wrapped lines; only its width
    // makes the text wrap.
    const QRect lines =
        metrics_->boundingRect(QRect(0, 0, wrapWidth, std::numeric_limits<int>::max() / 2),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
    extent = {lines.width(), lines.height()};
    return true;
}

void WidgetPeer::ForwardMouse(QWidget* target, bool withClick) {
    // All targets share this one filter, so the last call's control and withClick apply to every
    // widget it was installed on.
    mouse_.control = control_;
    mouse_.withClick = withClick;
    target->installEventFilter(&mouse_);
}

bool WidgetPeer::MouseForward::eventFilter(QObject* object, QEvent* event) {
    QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    // A disabled control takes no clicks: they go on to the one beneath.
    if (!static_cast<QWidget*>(object)->isEnabled()) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    QPoint pos = me->position().toPoint();
    TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
    TMouseButton button = ButtonOf(me->button());
    TControl* c = control;
    SafeCall(c, [&] {
        if (type == QEvent::MouseButtonPress) {
            c->MouseDown(button, shift, pos.x(), pos.y());
        } else if (type == QEvent::MouseButtonDblClick) {
            c->DblClick();
        } else {
            c->MouseUp(button, shift, pos.x(), pos.y());
            auto* w = static_cast<QWidget*>(object);
            // A click needs a left-button release still inside the widget, so dragging off it
            // before letting go is no click.
            if (withClick && button == mbLeft && w->rect().contains(pos)) c->Click();
        }
    });
    // A passive widget keeps the event, so it does not travel on to the
    // control underneath as well.
    return withClick;
}

void WidgetPeer::SyncCommon() {
    if (!widget_) return;
    if (manageGeometry_) {
        // Negative sizes are clamped to 0 before reaching Qt.
        QRect want(control_->Left, control_->Top, std::max(control_->Width, 0),
                   std::max(control_->Height, 0));
        // Each property is set only when it differs, so a sync with nothing changed makes no call
        // that alters the widget.
        if (widget_->geometry() != want) widget_->setGeometry(want);
    }
    if (widget_->isEnabled() != control_->Enabled) widget_->setEnabled(control_->Enabled);
    QString hint = control_->ShowHint ? Text(control_->Hint) : QString();
    if (widget_->toolTip() != hint) widget_->setToolTip(hint);
    QFont font = ToQFont(*control_->Font);
    if (widget_->font() != font) widget_->setFont(font);
    // isVisibleTo compares the widget's own shown state, not whether its parent is on screen.
    if (manageGeometry_ && widget_->isVisibleTo(widget_->parentWidget()) != control_->Visible)
        widget_->setVisible(control_->Visible);
}

}  // namespace vcl::qt
