/*
 * Builds the Qt widgets for the small controls and keeps each widget in step with its control.
 * MakeSimplePeer picks a peer class by the control's type, and each peer creates one widget under
 * the given parent. A peer's Sync copies the control's state onto its widget, setting most
 * properties only when they differ. User input goes the other way: Qt signals call the control
 * through SafeCall, and some handlers then call Sync or SyncAll so the widget shows what the
 * control decided. Lists, combo items, text and pictures are rebuilt only when the control's
 * version counter moves; each counter starts at a sentinel, so the first Sync fills the widget.
 */
#include "platform/vcl/qt/simple_peers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/peers.h"

namespace vcl::qt {
namespace {

// Only WindowText is compared, but Text is set along with it so that both labels and text-entry
// widgets take the colour. The palette is set only on a change, since Sync runs again and again.
void SetTextColour(QWidget* w, TColor colour) {
    QPalette p = w->palette();
    QColor c = ToQColor(colour);
    if (p.color(QPalette::WindowText) != c) {
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        w->setPalette(p);
    }
}

class LabelPeer : public WidgetPeer {
public:
    LabelPeer(TLabel* label, QWidget* parent)
        : WidgetPeer(label, new QLabel(parent)), label_(label) {
        ForwardMouse(widget_, true);
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QLabel*>(widget_.data());
        if (!w) return;
        QString text = Text(label_->Caption);
        if (w->text() != text) w->setText(text);
        if (w->wordWrap() != label_->WordWrap) w->setWordWrap(label_->WordWrap);
        // Any alignment other than centre or right falls back to left. AlignTop is always added,
        // and the comparison uses the combined value, so setAlignment runs only on a real change.
        Qt::Alignment align = label_->Alignment == taCenter         ? Qt::AlignHCenter
                              : label_->Alignment == taRightJustify ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
        if (w->alignment() != (align | Qt::AlignTop)) w->setAlignment(align | Qt::AlignTop);
        SetTextColour(w, label_->Font->Color);
    }

private:
    TLabel* label_;
};

class ButtonPeer : public WidgetPeer {
public:
    ButtonPeer(TButton* button, QWidget* parent)
        : WidgetPeer(button, new QPushButton(parent)), button_(button) {
        // The mouse forwarder adds no OnClick here: the button's clicked signal calls Click
        // instead, and that signal also fires when the button is pressed from the keyboard.
        ForwardMouse(widget_, false);
        QObject::connect(static_cast<QPushButton*>(widget_.data()), &QPushButton::clicked,
                         [button] { SafeCall(button, [button] { button->Click(); }); });
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QPushButton*>(widget_.data());
        if (!w) return;
        QString text = Text(button_->Caption);
        if (w->text() != text) w->setText(text);
        w->setDefault(button_->Default);
    }

private:
    TButton* button_;
};

class CheckPeer : public WidgetPeer {
public:
    CheckPeer(TCheckBox* box, QWidget* parent) : WidgetPeer(box, new QCheckBox(parent)), box_(box) {
        ForwardMouse(widget_, false);
        // Qt has already toggled the box by now. Sync runs after the control's Click to put the
        // check back to whatever GetChecked says.
        QObject::connect(static_cast<QCheckBox*>(widget_.data()), &QCheckBox::clicked, [this] {
            SafeCall(box_, [this] { box_->Click(); });
            Sync();
        });
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QCheckBox*>(widget_.data());
        if (!w) return;
        if (w->text() != Text(box_->Caption)) w->setText(Text(box_->Caption));
        if (w->isChecked() != box_->GetChecked()) w->setChecked(box_->GetChecked());
    }

private:
    TCheckBox* box_;
};

class RadioPeer : public WidgetPeer {
public:
    RadioPeer(TRadioButton* radio, QWidget* parent)
        : WidgetPeer(radio, new QRadioButton(parent)), radio_(radio) {
        auto* w = static_cast<QRadioButton*>(widget_.data());
        w->setAutoExclusive(false);  // the control clears its siblings itself
        // One click can clear the control's siblings, which other peers show, so every form is
        // brought up to date and not only this widget.
        QObject::connect(w, &QRadioButton::clicked, [this] {
            SafeCall(radio_, [this] { radio_->Click(); });
            SyncAll();
        });
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QRadioButton*>(widget_.data());
        if (!w) return;
        if (w->text() != Text(radio_->Caption)) w->setText(Text(radio_->Caption));
        if (w->isChecked() != radio_->GetChecked()) w->setChecked(radio_->GetChecked());
    }

private:
    TRadioButton* radio_;
};

class EditPeer : public WidgetPeer {
public:
    EditPeer(TCustomEdit* edit, QWidget* parent)
        : WidgetPeer(edit, new QLineEdit(parent)), edit_(edit) {
        ForwardMouse(widget_, false);
        auto* w = static_cast<QLineEdit*>(widget_.data());
        // textEdited fires only for the user's typing, not for the setText in Sync, so text put
        // there by code is not sent back into the control.
        QObject::connect(w, &QLineEdit::textEdited, [this](const QString& t) {
            SafeCall(edit_, [&] { edit_->SetText(FromQString(t)); });
        });
        // HasButton adds a trailing open-folder icon inside the line edit, and pressing it runs
        // the control's ButtonClick.
        if (edit->HasButton()) {
            QAction* button = w->addAction(w->style()->standardIcon(QStyle::SP_DirOpenIcon),
                                           QLineEdit::TrailingPosition);
            // The press may show a dialog and change the text: every window is
            // brought up to date after it, as after any other input.
            QObject::connect(button, &QAction::triggered, [edit] {
                SafeCall(edit, [edit] { edit->ButtonClick(); });
                SyncAll();
            });
        }
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QLineEdit*>(widget_.data());
        if (!w) return;
        QString text = Text(edit_->GetText());
        if (w->text() != text) {
            // A text put there by code shows from its start, as the platform's edit does.
            w->setText(text);
            w->setCursorPosition(0);
        }
        w->setReadOnly(edit_->ReadOnly);
        // Any nonzero PasswordChar switches the widget to Qt's password echo.
        w->setEchoMode(edit_->PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
    }

private:
    TCustomEdit* edit_;
};

// Only what the style sets is applied. A Size of 0 or less, or a Color of clDefault, leaves the
// widget's own value in place.
QTextCharFormat FormatOf(const TTextStyle& style) {
    QTextCharFormat format;
    if (style.Bold) format.setFontWeight(QFont::Bold);
    if (style.Italic) format.setFontItalic(true);
    if (style.Underline) format.setFontUnderline(true);
    if (style.Size > 0) format.setFontPointSize(style.Size);
    if (style.Color != clDefault) format.setForeground(ToQColor(style.Color));
    return format;
}

// Formatted text, run by run, in one step of the document.
void ShowRuns(QPlainTextEdit* w, const std::vector<TTextRun>& runs) {
    // The old content is cleared first. The runs are then inserted at one cursor inside an edit
    // block, each with its own format.
    w->clear();
    QTextCursor cursor(w->document());
    cursor.beginEditBlock();
    for (const TTextRun& run : runs) {
        QString text = QString::fromUtf8(run.Text.data(), static_cast<qsizetype>(run.Text.size()));
        // Line breaks become \n. The \r\n pairs are replaced before lone \r; done the other way
        // round, "a\r\nb" would turn into "a\n\nb", one empty line too many.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
        cursor.insertText(text, FormatOf(run.Style));
    }
    cursor.endEditBlock();
    // Leaves the widget's cursor at the start of the text.
    w->moveCursor(QTextCursor::Start);
}

// Memos and rich-text boxes: plain text, and the formatted text a rich-text
// box was given in its styles.
class TextPeer : public WidgetPeer {
public:
    // rich_ is null for any edit that is not a TRichEdit, so that edit always shows its lines as
    // plain text.
    TextPeer(TCustomEdit* edit, TStrings* lines, bool border, QWidget* parent)
        : WidgetPeer(edit, new QPlainTextEdit(parent)),
          edit_(edit),
          rich_(dynamic_cast<TRichEdit*>(edit)),
          lines_(lines) {
        auto* w = static_cast<QPlainTextEdit*>(widget_.data());
        if (!border) w->setFrameShape(QFrame::NoFrame);
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QPlainTextEdit*>(widget_.data());
        if (!w) return;
        // version_ starts at all ones, so the first Sync fills the widget unless Version() returns
        // that very value. After that, the text is rebuilt only when the lines' version moves.
        if (lines_->Version() != version_) {
            version_ = lines_->Version();
            // Formatted runs are shown when the rich-text box has any. A box with none shows its
            // plain lines instead.
            if (rich_ && !rich_->GetRichText().empty()) {
                ShowRuns(w, rich_->GetRichText());
            } else {
                AnsiString text = lines_->GetText();
                // For example, two lines "a" and "b" with two-character breaks come back as 6
                // characters and are shown as 4: "a", a break, "b". Text shorter than 2 characters
                // is left as it is.
                if (text.Length() >= 2) text.SetLength(text.Length() - 2);  // the last line break
                // The look of formatted text shown before must not carry over.
                w->clear();
                w->setCurrentCharFormat(QTextCharFormat());
                w->setPlainText(Text(text));
            }
        }
        if (w->isReadOnly() != edit_->ReadOnly) w->setReadOnly(edit_->ReadOnly);
        QPalette p = w->palette();
        // The control's Color becomes the background of the text area (QPalette::Base), set only
        // on a change.
        if (p.color(QPalette::Base) != ToQColor(edit_->Color)) {
            p.setColor(QPalette::Base, ToQColor(edit_->Color));
            w->setPalette(p);
        }
    }

private:
    TCustomEdit* edit_;
    TRichEdit* rich_;
    TStrings* lines_;
    uint64_t version_ = ~uint64_t{0};
};

class ComboPeer : public WidgetPeer {
public:
    ComboPeer(TComboBox* combo, QWidget* parent)
        : WidgetPeer(combo, new QComboBox(parent)), combo_(combo) {
        // activated fires only when the user picks a line, not when Sync sets currentIndex, so
        // choices made in code do not come back as UserSelect.
        QObject::connect(
            static_cast<QComboBox*>(widget_.data()), qOverload<int>(&QComboBox::activated),
            [this](int index) { SafeCall(combo_, [&] { combo_->UserSelect(index); }); });
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QComboBox*>(widget_.data());
        if (!w) return;
        if (combo_->Items->Version() != version_) {
            version_ = combo_->Items->Version();
            // A new items version rebuilds the whole list. The current index is set again further
            // down.
            w->clear();
            for (int i = 0; i < combo_->Items->GetCount(); ++i)
                w->addItem(Text(combo_->Items->Strings[i]));
        }
        // csDropDown and csSimple give an editable box; any other style gives a pick-only list.
        w->setEditable(combo_->Style == csDropDown || combo_->Style == csSimple);
        // What the user types is the control's text (the edit exists once the box is editable).
        if (w->lineEdit() && w->lineEdit() != edit_) {
            // edit_ is a QPointer. Comparing it with lineEdit() connects each new line edit
            // exactly once, so its signal is never connected twice.
            edit_ = w->lineEdit();
            QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString& t) {
                SafeCall(combo_, [&] { combo_->SetText(FromQString(t)); });
            });
        }
        // Typed text that names no line leaves the line chosen before: choosing
        // no line would empty the edit under the cursor.
        const int index = combo_->GetItemIndex();
        // For example, with index -1 in an editable box, the line shown before stays; a pick-only
        // box does go to -1.
        if (w->currentIndex() != index && !(w->isEditable() && index < 0))
            w->setCurrentIndex(index);
        if (w->isEditable() && w->currentText() != Text(combo_->GetText()))
            w->setEditText(Text(combo_->GetText()));
    }

private:
    TComboBox* combo_;
    QPointer<QLineEdit> edit_;
    uint64_t version_ = ~uint64_t{0};
};

// A choice in the list is its click, as the class library reports a changed
// selection: by the mouse, also on the line already chosen, or by the keys.
class ListBoxPeer : public WidgetPeer {
public:
    ListBoxPeer(TListBox* box, QWidget* parent)
        : WidgetPeer(box, new QListWidget(parent)), box_(box) {
        auto* w = static_cast<QListWidget*>(widget_.data());
        // The lines are drawn in the viewport, which takes the mouse, so both ForwardMouse and the
        // press watch are installed on it.
        ForwardMouse(w->viewport(), false);
        w->viewport()->installEventFilter(&press_);
        QObject::connect(w, &QListWidget::currentRowChanged, [this, w](int row) {
            // The focus coming into the list marks a line without choosing
            // it, as the platform's list box does: no choice, no click.
            if (syncing_ || (row >= 0 && !w->item(row)->isSelected())) return;
            SafeCall(box_, [&] {
                box_->SetItemIndex(row);
                // A press of the mouse is told once, by its click below.
                if (!press_.down) box_->Click();
            });
        });
        // clicked comes on the release over a line. A press that already moved the current row
        // therefore gets its single Click here.
        QObject::connect(w, &QListWidget::clicked, [this](const QModelIndex& index) {
            SafeCall(box_, [&] {
                box_->SetItemIndex(index.row());
                box_->Click();
            });
        });
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QListWidget*>(widget_.data());
        if (!w) return;
        // syncing_ keeps clear, addItem and setCurrentRow, which all change the current row, from
        // being read as the user's choice.
        syncing_ = true;
        if (box_->Items->Version() != version_) {
            version_ = box_->Items->Version();
            w->clear();
            for (int i = 0; i < box_->Items->GetCount(); ++i)
                w->addItem(Text(box_->Items->Strings[i]));
        }
        if (w->currentRow() != box_->GetItemIndex()) w->setCurrentRow(box_->GetItemIndex());
        syncing_ = false;
    }

private:
    // Whether a mouse button is down over the lines.
    struct PressWatch : QObject {
        bool down = false;
        bool eventFilter(QObject*, QEvent* e) override {
            // The filter only watches: it returns false, so every event still reaches the list.
            if (e->type() == QEvent::MouseButtonPress) down = true;
            if (e->type() == QEvent::MouseButtonRelease) down = false;
            return false;
        }
    };
    TListBox* box_;
    uint64_t version_ = ~uint64_t{0};
    bool syncing_ = false;
    PressWatch press_;
};

class ProgressPeer : public WidgetPeer {
public:
    ProgressPeer(TProgressBar* bar, QWidget* parent)
        : WidgetPeer(bar, new QProgressBar(parent)), bar_(bar) {
        // The bar shows no percentage text.
        static_cast<QProgressBar*>(widget_.data())->setTextVisible(false);
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QProgressBar*>(widget_.data());
        if (!w) return;
        // The range is set as a whole when either end differs, so Min and Max always change
        // together.
        if (w->minimum() != bar_->Min || w->maximum() != bar_->Max)
            w->setRange(bar_->Min, bar_->Max);
        if (w->value() != bar_->Position) w->setValue(bar_->Position);
    }

private:
    TProgressBar* bar_;
};

class ImagePeer : public WidgetPeer {
public:
    ImagePeer(TImage* image, QWidget* parent)
        : WidgetPeer(image, new QLabel(parent)), image_(image) {
        ForwardMouse(widget_, true);
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QLabel*>(widget_.data());
        if (!w) return;
        TBitmap* bmp = image_->Picture->Bitmap;
        QSize size(image_->Width, image_->Height);
        // The pixmap is not rebuilt while the bitmap's version and the control's size both stay
        // the same.
        if (bmp->Version() == version_ && size == size_) return;
        version_ = bmp->Version();
        size_ = size;
        QPixmap pixmap = QPixmap::fromImage(ToQImage(*bmp));
        // Fit the picture: kept in proportion when asked, never enlarged unless stretched.
        bool fits = pixmap.width() <= size.width() && pixmap.height() <= size.height();
        // For example, a 200x100 picture in a 100x100 control with Proportional and no Stretch
        // does not fit and shrinks to 100x50. A 50x50 picture fits and stays as it is. With
        // Stretch alone, the 200x100 picture becomes 100x100.
        if (!pixmap.isNull() && (image_->Stretch || (image_->Proportional && !fits)))
            pixmap = pixmap.scaled(
                size, image_->Proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation);
        w->setPixmap(pixmap);
        // With Center the picture sits in the middle; otherwise it sits at the top left.
        w->setAlignment(image_->Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    }

private:
    TImage* image_;
    uint64_t version_ = ~uint64_t{0};
    QSize size_;
};

}  // namespace

// The first matching type wins. TRichEdit is tested before TCustomEdit, which it also is, so it
// gets the multi-line peer. nullptr means this file has no peer for the control.
std::unique_ptr<ControlPeer> MakeSimplePeer(TControl* control, QWidget* parent) {
    if (auto* c = dynamic_cast<TLabel*>(control)) return std::make_unique<LabelPeer>(c, parent);
    if (auto* c = dynamic_cast<TButton*>(control)) return std::make_unique<ButtonPeer>(c, parent);
    if (auto* c = dynamic_cast<TCheckBox*>(control)) return std::make_unique<CheckPeer>(c, parent);
    if (auto* c = dynamic_cast<TRadioButton*>(control))
        return std::make_unique<RadioPeer>(c, parent);
    if (auto* c = dynamic_cast<TRichEdit*>(control))
        return std::make_unique<TextPeer>(c, c->Lines, c->BorderStyle != bsNone, parent);
    if (auto* c = dynamic_cast<TCustomEdit*>(control)) return std::make_unique<EditPeer>(c, parent);
    if (auto* c = dynamic_cast<TComboBox*>(control)) return std::make_unique<ComboPeer>(c, parent);
    if (auto* c = dynamic_cast<TListBox*>(control)) return std::make_unique<ListBoxPeer>(c, parent);
    if (auto* c = dynamic_cast<TProgressBar*>(control))
        return std::make_unique<ProgressPeer>(c, parent);
    if (auto* c = dynamic_cast<TImage*>(control)) return std::make_unique<ImagePeer>(c, parent);
    return nullptr;
}

}  // namespace vcl::qt
