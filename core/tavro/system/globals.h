// The library's global objects. They are built before any other static
// object of the program (and so before the entry point) and released after
// the last of them, in the reverse order. Worker threads must be joined
// before the program leaves its entry point: the globals are released after.
#pragma once

#include <string>

#include "core/tavro/files/tini.h"
#include "core/tavro/memory/theap.h"
#include "core/tavro/system/library_objects.h"

// The folder of the language files with its trailing separator; empty until
// the main window sets it.
extern std::string LanguagesFolder;
// The ini object of the language lookup, named before every lookup.
extern TIni LanguageIni;

namespace TAVRO::System::Globals {

// The other global instances, in the order of construction.
extern Runtime::TScanLog ScanLog;
extern Runtime::TThread Thread;
extern Files::TFile File1;
extern Memory::THeap Heap1;
extern Runtime::TMLoader MLoader;
extern Runtime::TOffsetFile OffsetFile;
extern Runtime::TFormatFile FormatFile;
extern Files::TFile File2;
extern Files::TIni Ini;
extern Runtime::TConfig Config;
extern Runtime::TDShaderProcessor DShaderProcessor;
extern Memory::THeap Heap2;

}  // namespace TAVRO::System::Globals
