// The type text that a file row shows for a file name.
#pragma once

#include <string>

std::string FileTypeText(const std::string& name);
