// Internal: the peer of a form, a top-level window with its menu bar.
#pragma once

#include <memory>
#include <set>

#include "platform/vcl/qt/peer_base.h"

namespace vcl::qt {

std::unique_ptr<ControlPeer> MakeFormPeer(TCustomForm* form);
// Forms that have a window now.
const std::set<TCustomForm*>& FormsWithWindows();
// The top-level window of a form (nullptr when it has none).
QWidget* WindowOf(const TCustomForm* form);

}  // namespace vcl::qt
