// Internal: peers of the small controls (one widget each).
#pragma once

#include <memory>

#include "platform/vcl/qt/peer_base.h"

namespace vcl::qt {

std::unique_ptr<ControlPeer> MakeSimplePeer(TControl* control, QWidget* parent);
std::unique_ptr<ControlPeer> MakeContainerPeer(TControl* control, QWidget* parent);

}  // namespace vcl::qt
