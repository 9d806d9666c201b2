// Internal: peers of the tree view and the list view (models over the items).
#pragma once

#include <memory>

#include "platform/vcl/qt/peer_base.h"

namespace vcl::qt {

std::unique_ptr<ControlPeer> MakeTreePeer(TCustomTreeView* tree, QWidget* parent);
std::unique_ptr<ControlPeer> MakeListPeer(TCustomListView* list, QWidget* parent);

}  // namespace vcl::qt
