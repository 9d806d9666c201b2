// The Qt side of the form layer: starting the peers and a few helpers.
#pragma once

#include <string>

#include "platform/vcl/vcl.h"

class QWidget;

namespace vcl::qt {

// Creates the QApplication when a display (DISPLAY, WAYLAND_DISPLAY) or a
// platform (QT_QPA_PLATFORM) is there, and installs the peer factory, the
// event-loop driver, the windowed message boxes and the file dialogs.
// False (and the layer stays headless) when there is neither.
bool EnablePeers();
bool PeersEnabled();
// Brings every shown form's widgets up to date with the controls.
void SyncAll();
// The widget that shows a control (nullptr when it has none).
QWidget* WidgetOf(const TControl* control);
// Saves a picture of the form as it shows now (PNG); false on failure.
bool SaveScreenshot(TCustomForm* form, const std::string& path);

}  // namespace vcl::qt
