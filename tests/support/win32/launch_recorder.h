// Records the programs the code under test would start (the "open" verb, the
// text editor) instead of starting them, while it lives.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class LaunchRecorder {
public:
    LaunchRecorder();
    ~LaunchRecorder();
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    // The argument lists of the starts so far, the program first.
    std::vector<std::vector<std::string>> launched;
};

}  // namespace testsupport
