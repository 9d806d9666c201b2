// The skinning pack's controls: the same controls under their own class-name
// texts (the language files match class names exactly). The skin manager,
// provider and hint manager keep their settings and do nothing.
#pragma once

#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

#define VCL_SKINNED(NAME, BASE)                                 \
    class NAME : public BASE {                                  \
    public:                                                     \
        using BASE::BASE;                                       \
        AnsiString ClassName() const override { return #NAME; } \
    }

VCL_SKINNED(TsLabel, TLabel);
VCL_SKINNED(TsButton, TButton);
VCL_SKINNED(TsEdit, TEdit);
VCL_SKINNED(TsCheckBox, TCheckBox);
VCL_SKINNED(TsRadioButton, TRadioButton);
VCL_SKINNED(TsComboBox, TComboBox);
VCL_SKINNED(TsListBox, TListBox);
VCL_SKINNED(TsGroupBox, TGroupBox);
VCL_SKINNED(TsPanel, TPanel);
VCL_SKINNED(TsSplitter, TSplitter);
VCL_SKINNED(TsBevel, TBevel);
VCL_SKINNED(TsImage, TImage);
VCL_SKINNED(TsTreeView, TTreeView);
VCL_SKINNED(TsListView, TListView);
VCL_SKINNED(TsProgressBar, TProgressBar);
VCL_SKINNED(TsStatusBar, TStatusBar);
VCL_SKINNED(TsToolBar, TToolBar);
VCL_SKINNED(TsPageControl, TPageControl);
VCL_SKINNED(TsTabSheet, TTabSheet);
VCL_SKINNED(TsRichEdit, TRichEdit);
VCL_SKINNED(TsPathDialog, TFolderDialog);

#undef VCL_SKINNED

// A label that opens its address when clicked (the program's handler does it).
class TsWebLabel : public TsLabel {
public:
    using TsLabel::TsLabel;
    AnsiString ClassName() const override { return "TsWebLabel"; }
    AnsiString URL;
};

class TsSkinManager : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TsSkinManager"; }
    bool Active = false;
    AnsiString SkinName;
    AnsiString SkinDirectory;
};

class TsSkinProvider : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TsSkinProvider"; }
    bool ShowAppIcon = true;
    // The pack repaints the menu through this; nothing to repaint here.
    void RepaintMenu() {}
};

class TsHintManager : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TsHintManager"; }
};

}  // namespace vcl

using vcl::TsBevel;
using vcl::TsButton;
using vcl::TsCheckBox;
using vcl::TsComboBox;
using vcl::TsEdit;
using vcl::TsGroupBox;
using vcl::TsHintManager;
using vcl::TsImage;
using vcl::TsLabel;
using vcl::TsListBox;
using vcl::TsListView;
using vcl::TsPageControl;
using vcl::TsPanel;
using vcl::TsPathDialog;
using vcl::TsProgressBar;
using vcl::TsRadioButton;
using vcl::TsRichEdit;
using vcl::TsSkinManager;
using vcl::TsSkinProvider;
using vcl::TsSplitter;
using vcl::TsStatusBar;
using vcl::TsTabSheet;
using vcl::TsToolBar;
using vcl::TsTreeView;
using vcl::TsWebLabel;
