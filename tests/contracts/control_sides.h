// The two implementations every control runs on: headless (the model alone,
// as most tests run it) and on screen with its Qt peer (as the programs run
// it, here on the offscreen platform). A side turns what a user does into
// what reaches the control, and tells what the user sees of it; the contract
// tests run one table of behaviours per kind of control on each side.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace contracts {

// What a user can see of a control or a menu item. Enabled and visible are
// the effective states: a control inside a disabled or hidden parent is too.
struct Seen {
    std::string text;                // caption, edit or combo text, menu caption
    bool checked = false;            // check and radio boxes, menu items
    int index = -1;                  // chosen line, active tab, focused row, selected node
    std::vector<std::string> items;  // lines, tabs, rows, the nodes that show
    std::vector<int> selected;       // selected rows of a list view
    bool enabled = true;
    bool visible = true;
    bool focused = false;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& seen, std::ostream* out);

// What the control's own state says a user sees (the headless side shows
// exactly that).
Seen Model(TControl* control);
Seen Model(TMenuItem* item);
// A tree node as a line of Seen::items: indented by its level, with "+"
// (closed) or "-" (open) after a node that has children.
std::string NodeLine(const std::string& text, int level, bool hasChildren, bool expanded);

class Side {
public:
    virtual ~Side() = default;
    virtual std::string Name() const = 0;
    // Whether controls get peers on this side (false: they run headless).
    virtual bool OnScreen() const = 0;
    // Serves what is pending and brings what shows up to date.
    virtual void Settle() = 0;

    // A press and release of the left mouse button on the control.
    virtual void Click(TControl* control) = 0;
    // Keys typed at the end of an edit's (or an editable combo box's) text.
    virtual void Type(TWinControl* control, const std::string& text) = 0;
    // A click on a line of a combo box's list, a list box's line or a tab.
    virtual void Choose(TWinControl* control, int index) = 0;
    // A click on a row of a list view, with Ctrl or Shift held when asked.
    virtual void ClickRow(TCustomListView* list, int row, TShiftState shift = {}) = 0;
    // A click on a row's check box (a click on the list, too).
    virtual void ClickCheck(TCustomListView* list, int row) = 0;
    // A click on a node's caption, and on its expand button (both clicks on
    // the tree).
    virtual void ClickNode(TTreeNode* node) = 0;
    virtual void ClickExpander(TTreeNode* node) = 0;
    // A click on a menu item in its open menu.
    virtual void ClickMenuItem(TMenuItem* item) = 0;
    // A click on the button at the right end of an edit that has one.
    virtual void ClickEditButton(TCustomEdit* edit) = 0;
    // The user moves the keyboard focus into the control.
    virtual void Focus(TWinControl* control) = 0;

    virtual Seen Shown(TControl* control) = 0;
    virtual Seen Shown(TMenuItem* item) = 0;
};

enum class SideKind { Headless, Qt };
std::unique_ptr<Side> MakeSide(SideKind kind);
std::string NameOf(SideKind kind);
// The Qt side (qt_side.cpp); it starts the peers on the first call.
std::unique_ptr<Side> MakeQtSide();

}  // namespace contracts
