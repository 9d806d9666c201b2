// The entry point of trovex: the application object, the forms in their
// order, and the message loop until the main window closes.
#include <cstdio>
#include <exception>

#include "app/dialog_forms.h"
#include "app/main_form.h"
#include "platform/vcl/qt/peers.h"

int main() {
    // Without a display the windows would run unseen; say so and stop.
    if (!vcl::qt::EnablePeers()) {
        std::fprintf(stderr,
                     "trovex: no display to show the window on (set DISPLAY or "
                     "WAYLAND_DISPLAY, or QT_QPA_PLATFORM)\n");
        return 1;
    }
    try {
        Application->Initialize();
        Application->Title = "Karvo Recovery 4";
        CreateApplicationForms(Application);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(vcl::Exception(""));
    }
    DestroyApplicationForms();
    return 0;
}
