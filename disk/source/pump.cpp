#include "disk/source/pump.h"

#if __has_include("platform/vcl/forms.h")
#include "platform/vcl/forms.h"
#define DISK_HAVE_APPLICATION 1
#endif

void PumpApplicationMessages(vcl::TApplication* application) {
#ifdef DISK_HAVE_APPLICATION
    if (application) application->ProcessMessages();
#else
    (void)application;
#endif
}
