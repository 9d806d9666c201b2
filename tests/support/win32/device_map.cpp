/*
 * Points the TROVEX_DEVICE_MAP variable at a map file and has the platform layer reload it.
 * ScopedDeviceMap saves the variable's previous value and, when it goes out of scope, restores
 * that value or clears the variable.
 */
#include "tests/support/win32/device_map.h"

#include <cstdlib>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

namespace testsupport {

void UseDeviceMap(const std::string& path) {
    // The overwrite flag is 1, so a map that is already set is replaced.
    setenv("TROVEX_DEVICE_MAP", path.c_str(), 1);
    win32::ReloadDeviceMap();
}

void ClearDeviceMap() {
    unsetenv("TROVEX_DEVICE_MAP");
    win32::ReloadDeviceMap();
}

void MapFixtureDisks() { UseDeviceMap(fixtures::DeviceMap()); }

void MapDevices(const std::string& folder, const std::vector<std::string>& lines) {
    std::string text = "[devices]\n";
    // Each line is written as given under a single [devices] section.
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = folder + "/devices.ini";
    WriteText(path, text);
    UseDeviceMap(path);
}

ScopedDeviceMap::ScopedDeviceMap(const std::string& path) {
    if (const char* now = std::getenv("TROVEX_DEVICE_MAP")) previous_ = now;
    UseDeviceMap(path);
}

ScopedDeviceMap::~ScopedDeviceMap() {
    // An empty saved value cannot be told from an unset one, so both clear the map.
    if (previous_.empty())
        ClearDeviceMap();
    else
        UseDeviceMap(previous_);
}

}  // namespace testsupport
