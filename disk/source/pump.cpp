/*
 * Forwards to the application's ProcessMessages; a null application does nothing.
 */
#include "disk/source/pump.h"

#include "platform/vcl/forms.h"

void PumpApplicationMessages(vcl::TApplication* application) {
    if (application) application->ProcessMessages();
}
