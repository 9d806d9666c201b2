// The device map (TROVEX_DEVICE_MAP) that makes images the machine's drives.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Makes the map file the device map (TROVEX_DEVICE_MAP) and reloads it.
void UseDeviceMap(const std::string& path);
// The machine's own devices again.
void ClearDeviceMap();
// The fixture disks as physical drives (tests/fixtures/README.md).
void MapFixtureDisks();
// Writes the "key=value" lines into <folder>/devices.ini and uses that map.
void MapDevices(const std::string& folder, const std::vector<std::string>& lines);

// Uses the map file until the end of the scope, then the map used before.
class ScopedDeviceMap {
public:
    explicit ScopedDeviceMap(const std::string& path);
    ~ScopedDeviceMap();
    ScopedDeviceMap(const ScopedDeviceMap&) = delete;
    ScopedDeviceMap& operator=(const ScopedDeviceMap&) = delete;

private:
    std::string previous_;
};

}  // namespace testsupport
