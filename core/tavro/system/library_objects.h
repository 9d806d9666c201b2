// Classes of the library that exist only as global instances: they are built
// at start-up with their texts and selectors, are never called afterwards,
// and release their strings (and a handle left open) at exit.
#pragma once

#include <cstdint>

#include "core/tavro/errors/terr.h"
#include "core/tavro/errors/tselector.h"
#include "core/tavro/files/tfile.h"
#include "core/tavro/files/tini.h"
#include "platform/win32/types.h"

// Kept in their own namespace so that TThread and its neighbours never meet
// the form layer's classes of the same names.
namespace TAVRO::System::Runtime {

using Checking::TSelector;
using ErrorHandling::TErr;
using Files::TFile;
using Files::TIni;
using Strings::TStr;

class TScanLog : public TFile {};

class TThread {
public:
    TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    TSelector Created;
    TSelector Suspended;
    HANDLE hThread = nullptr;
    DWORD ThreadId = 0;
    TErr Err;
};

class TBuffer {
public:
    TBuffer();
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    uint32_t Fields[5] = {};
    TSelector Calculated;
};

class TMLoader : public TFile {
public:
    TMLoader();

    TBuffer Buffer;
    TErr LoaderErr;
    TSelector Loaded;  // keeps the default messages
};

class TCustomFormat {
public:
    TCustomFormat() = default;
    TCustomFormat(const TCustomFormat&) = delete;
    TCustomFormat& operator=(const TCustomFormat&) = delete;

    TStr FileName;
    uint32_t Number = 128;
};

class TOffsetFile : public TCustomFormat {};
class TFormatFile : public TCustomFormat {};

class TConfig : public TCustomFormat {
public:
    TConfig();  // names its ini object after ConfigIniPath()

    TIni Ini;
};

class TDShaderProcessor {
public:
    TDShaderProcessor() = default;
    TDShaderProcessor(const TDShaderProcessor&) = delete;
    TDShaderProcessor& operator=(const TDShaderProcessor&) = delete;

    TStr Script;
    TIni Ini;
    TConfig Config;
    TStr Texts[4];
};

// The folder of the executable with its trailing separator, then
// "\Config.ini" joined with the platform separator (so the separator is
// doubled, which the file functions accept). Naming it touches no file.
TStr ConfigIniPath();

}  // namespace TAVRO::System::Runtime

namespace TAVRO::System::Files {
// The library's language-file object: a TCustomFormat followed by a TConfig.
class TLang {
public:
    Runtime::TCustomFormat Format;
    Runtime::TConfig Config;
};
}  // namespace TAVRO::System::Files
