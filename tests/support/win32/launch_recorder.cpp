/*
 * Installs a launcher hook that records each argument list and reports success without starting
 * anything; the destructor removes the hook.
 */
#include "tests/support/win32/launch_recorder.h"

#include "platform/win32/hooks.h"

namespace testsupport {

LaunchRecorder::LaunchRecorder() {
    win32::SetLauncher([this](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
}

LaunchRecorder::~LaunchRecorder() { win32::SetLauncher(nullptr); }

}  // namespace testsupport
