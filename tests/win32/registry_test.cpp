/*
 * Tests the registry layer's view of HKEY_CLASSES_ROOT, where an extension's default value names a
 * media type and that type's key holds a description and a DefaultIcon subkey. DefaultValue opens,
 * reads the unnamed value and closes in one call, so each check stands alone. The second test
 * drives the calls directly to cover missing keys, size queries, nested opens and a double close.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

// The default value of a key below HKEY_CLASSES_ROOT, or "<error n>".
std::string DefaultValue(const std::string& key) {
    HKEY handle = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_ALL_ACCESS, &handle);
    // Failures come back as text such as "<error 2>", so one EXPECT_EQ against a string covers
    // found and missing keys alike.
    if (status != ERROR_SUCCESS) return "<error " + std::to_string(status) + ">";
    char buffer[1024];
    DWORD size = sizeof buffer, type = 0;
    status =
        RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return "<error " + std::to_string(status) + ">";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The returned size counts the terminating NUL: for "text/plain" the string has 10 characters
    // and size is 11.
    EXPECT_EQ(size, std::string(buffer).size() + 1);
    return buffer;
}

TEST(ClassesRoot, ExtensionLeadsToTypeDescriptionAndIcon) {
    EXPECT_EQ(DefaultValue(".txt"), "text/plain");
    // Lookup ignores case, so ".TXT" finds the same key as ".txt".
    EXPECT_EQ(DefaultValue(".TXT"), "text/plain");
    EXPECT_EQ(DefaultValue(".png"), "image/png");
    std::string description = DefaultValue("text/plain");
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(description.find("<error"), std::string::npos);
    EXPECT_EQ(DefaultValue("image/png\\DefaultIcon"), "image-png,0");
}

TEST(ClassesRoot, UnknownKeysAndValues) {
    EXPECT_EQ(DefaultValue(".zzqqxx"), "<error 2>");
    EXPECT_EQ(DefaultValue("."), "<error 2>");
    // The media type key exists but has no shell\open\command subkey, so the open fails just as
    // for an unknown extension.
    EXPECT_EQ(DefaultValue("text/plain\\shell\\open\\command"), "<error 2>");
    EXPECT_EQ(DefaultValue("no/such-type"), "<error 2>");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".txt", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 4;
    char small[4];
    // Asking for 11 bytes with room for 4 fails with ERROR_MORE_DATA but still writes the needed
    // size back, checked on the next line.
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);  // "text/plain" and its NUL
    size = 0;
    // With no data buffer the call is only a size query, so it succeeds; a null name reads the
    // same default value as the empty name above.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(RegQueryValueExA(key, "Content Type", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    // A key opened from another key.
    HKEY type = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "text/plain", 0, KEY_READ, &type), ERROR_SUCCESS);
    HKEY icon = nullptr;
    EXPECT_EQ(RegOpenKeyExA(type, "DefaultIcon", 0, KEY_READ, &icon), ERROR_SUCCESS);
    RegCloseKey(icon);
    RegCloseKey(type);
    RegCloseKey(key);
    // The handle was closed on the line before, so a second close is refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // A common key below HKEY_LOCAL_MACHINE is reported as not found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
