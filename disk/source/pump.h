// Lets the application serve its pending window messages from inside a long loop.
#pragma once

namespace vcl {
class TApplication;
}

void PumpApplicationMessages(vcl::TApplication* application);
