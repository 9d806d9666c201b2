// The entry point of sigbench: the application object, its three forms and
// the message loop until the editor window closes.
#include <cstdio>
#include <exception>

#include "editor/editor_app.h"
#include "platform/vcl/qt/peers.h"

int main() {
    // Without a display the window would run unseen; say so and stop.
    if (!vcl::qt::EnablePeers()) {
        std::fprintf(stderr,
                     "sigbench: no display to show the window on (set DISPLAY or "
                     "WAYLAND_DISPLAY, or QT_QPA_PLATFORM)\n");
        return 1;
    }
    try {
        Application->Initialize();
        Application->Title = kEditorTitle;
        CreateEditorForms(Application);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(vcl::Exception(""));
    }
    DestroyEditorForms();
    return 0;
}
