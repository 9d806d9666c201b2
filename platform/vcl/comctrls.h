// Common controls: progress bar, status bar, tool bar, page control, rich
// edit; the tree and the list view come with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/listview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/treeview.h"

namespace vcl {

class TMenuItem;

class TProgressBar : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TProgressBar"; }
    int Min = 0;
    int Max = 100;
    int Position = 0;
    int Step = 10;
    bool Smooth = false;
};

class TStatusPanel : public TPersistent {
public:
    AnsiString ClassName() const override { return "TStatusPanel"; }
    AnsiString Text;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
};

class TStatusPanels : public TPersistent {
public:
    AnsiString ClassName() const override { return "TStatusPanels"; }
    TStatusPanel* Add();
    void Clear() { panels_.clear(); }
    int GetCount() const { return static_cast<int>(panels_.size()); }
    TStatusPanel* GetItem(int index) const;
    ReadProperty<TStatusPanels, int, &TStatusPanels::GetCount> Count{this};
    IndexedProperty<TStatusPanels, TStatusPanel*, &TStatusPanels::GetItem> Items{this};
    TStatusPanel* operator[](int index) const { return GetItem(index); }

private:
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    AnsiString ClassName() const override { return "TStatusBar"; }
    TStatusPanels* const Panels;
    bool SimplePanel = false;
    AnsiString SimpleText;
    bool SizeGrip = true;

private:
    std::unique_ptr<TStatusPanels> panels_;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider, tbsTextButton };

class TToolButton : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    AnsiString ClassName() const override { return "TToolButton"; }
    TToolButtonStyle Style = tbsButton;
    int ImageIndex = -1;
    bool Down = false;
    bool Grouped = false;
    TMenuItem* MenuItem = nullptr;
};

class TToolBar : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TToolBar"; }
    TCustomImageList* Images = nullptr;
    TCustomImageList* DisabledImages = nullptr;
    int ButtonWidth = 23;
    int ButtonHeight = 22;
    bool Flat = false;
    bool ShowCaptions = false;
    bool List = false;
    int BorderWidth = 0;
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    using TWinControl::TWinControl;
    ~TTabSheet() override;
    AnsiString ClassName() const override { return "TTabSheet"; }
    TPageControl* GetPageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* control);
    Property<TTabSheet, TPageControl*, &TTabSheet::GetPageControl, &TTabSheet::SetPageControl>
        PageControl{this};
    bool TabVisible = true;
    int ImageIndex = -1;
    int PageIndex() const;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    ~TPageControl() override;
    AnsiString ClassName() const override { return "TPageControl"; }
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* GetPage(int index) const;
    ReadProperty<TPageControl, int, &TPageControl::GetPageCount> PageCount{this};
    IndexedProperty<TPageControl, TTabSheet*, &TPageControl::GetPage> Pages{this};
    TTabSheet* GetActivePage() const { return active_; }
    // Fires the old page's OnHide and the new page's OnShow.
    void SetActivePage(TTabSheet* page);
    Property<TPageControl, TTabSheet*, &TPageControl::GetActivePage, &TPageControl::SetActivePage>
        ActivePage{this};
    int GetActivePageIndex() const;
    void SetActivePageIndex(int index);
    Property<TPageControl, int, &TPageControl::GetActivePageIndex,
             &TPageControl::SetActivePageIndex>
        ActivePageIndex{this};
    bool MultiLine = false;
    bool HotTrack = false;
    TCustomImageList* Images = nullptr;
    // A user click on a tab: OnChanging (may refuse), the page change, OnChange.
    void UserSelectPage(int index);
    std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

// How a stretch of formatted text looks. A size of 0 and the colour
// clDefault leave the control's own font size and colour.
struct TTextStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int Size = 0;  // points
    TColor Color = clDefault;
    bool operator==(const TTextStyle&) const = default;
};

// A stretch of formatted text in one style; its line breaks end paragraphs.
struct TTextRun {
    std::string Text;
    TTextStyle Style;
};

// A rich-text box. Text set through the lines shows plain; formatted text
// set with SetRichText shows in its styles, and its characters are the lines.
class TRichEdit : public TCustomEdit {
public:
    explicit TRichEdit(TComponent* AOwner);
    AnsiString ClassName() const override { return "TRichEdit"; }
    TStrings* const Lines;
    // The text is the lines joined by line breaks.
    AnsiString GetText() const override;
    void SetText(AnsiString text) override;
    void SetRichText(std::vector<TTextRun> runs);
    // The formatted text the lines hold; empty once they were changed another way.
    const std::vector<TTextRun>& GetRichText() const;
    bool PlainText = false;
    bool WordWrap = true;
    TBorderStyle BorderStyle = bsSingle;

private:
    std::unique_ptr<TStringList> lines_;
    std::vector<TTextRun> runs_;
    uint64_t runsVersion_ = 0;  // the lines' version that the runs belong to
};

}  // namespace vcl

using vcl::TPageControl;
using vcl::TProgressBar;
using vcl::TRichEdit;
using vcl::TStatusBar;
using vcl::TStatusPanel;
using vcl::TStatusPanels;
using vcl::TTabSheet;
using vcl::TTextRun;
using vcl::TTextStyle;
using vcl::TToolBar;
using vcl::TToolButton;
using enum vcl::TToolButtonStyle;
using vcl::TToolButtonStyle;
