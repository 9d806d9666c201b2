// Internal: Qt menus made from menu items.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <string>

#include "platform/vcl/vcl.h"

namespace vcl::qt {

// Adds the sub-items of `item` to the menu (or menu bar) as actions.
void FillMenu(QWidget* menu, TMenuItem* item, TCustomImageList* images);
// A text that changes whenever anything shown of the items changes.
std::string MenuSignature(TMenuItem* item);

}  // namespace vcl::qt
