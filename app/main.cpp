// The entry point of trovex: the application object, the forms in their
// order, and the message loop until the main window closes.
#include <exception>

#include "app/dialog_forms.h"
#include "app/main_form.h"
#include "platform/vcl/qt/peers.h"

int main() {
    vcl::qt::EnablePeers();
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
