/*
 * Builds Qt menus from a menu item's sub-items and fingerprints them. FillMenu walks the item tree
 * recursively into actions and sub-menus, while MenuSignature encodes the same shown state as
 * text, so a changed signature means a menu built earlier no longer matches its items.
 */
#include "platform/vcl/qt/menus_qt.h"

#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/peer_base.h"

namespace vcl::qt {

std::string MenuSignature(TMenuItem* item) {
    std::string s;
    for (int i = 0; i < item->GetCount(); ++i) {
        TMenuItem* sub = item->GetItem(i);
        s += sub->Caption.str();
        s += sub->Visible ? 'v' : 'h';
        s += sub->Enabled ? 'e' : 'd';
        s += sub->GetChecked() ? 'c' : 'u';
        // Recursing inside the parentheses makes a change anywhere deeper in the tree change this
        // item's signature too.
        s += std::to_string(sub->ShortCut) + "," + std::to_string(sub->ImageIndex) + "(" +
             MenuSignature(sub) + ")";
    }
    return s;
}

void FillMenu(QWidget* menu, TMenuItem* item, TCustomImageList* images) {
    for (int i = 0; i < item->GetCount(); ++i) {
        TMenuItem* sub = item->GetItem(i);
        QAction* action = nullptr;
        if (sub->IsLine()) {
            action = new QAction(menu);
            action->setSeparator(true);
        } else if (sub->GetCount() > 0) {
            // The child menu is parented to this menu, so it is freed with it; its menuAction is
            // what gets added below.
            auto* child = new QMenu(Text(sub->Caption), menu);
            FillMenu(child, sub, images);
            action = child->menuAction();
        } else {
            // The shortcut is shown, but keys reach the item through the form
            // (so a hidden item's shortcut still works, as it does there).
            QString text = Text(sub->Caption);
            if (sub->ShortCut) text += "\t" + Text(ShortCutToText(sub->ShortCut));
            action = new QAction(text, menu);
            // An item that is checked now gets a check box even without AutoCheck or RadioItem, so
            // its tick can be drawn.
            action->setCheckable(sub->AutoCheck || sub->RadioItem || sub->GetChecked());
            action->setChecked(sub->GetChecked());
            QObject::connect(action, &QAction::triggered,
                             [sub] { SafeCall(sub, [sub] { sub->Click(); }); });
        }
        // Separators and sub-menus get the image, visibility and enabled state as well as plain
        // items.
        QIcon icon = IconOf(images, sub->ImageIndex);
        if (!icon.isNull()) action->setIcon(icon);
        action->setVisible(sub->Visible);
        action->setEnabled(sub->Enabled);
        menu->addAction(action);
    }
}

}  // namespace vcl::qt
