// The library's global objects, all in this one unit so that they are built
// in the order given here and released in the reverse order. The priority
// puts them before every other static object of the program and their
// release after the last of them.
#include "core/tavro/system/globals.h"

#define TAVRO_GLOBAL __attribute__((init_priority(1000)))

namespace TAVRO::System::Globals {

Runtime::TScanLog ScanLog TAVRO_GLOBAL;
Runtime::TThread Thread TAVRO_GLOBAL;
Files::TFile File1 TAVRO_GLOBAL;
Memory::THeap Heap1 TAVRO_GLOBAL;
Runtime::TMLoader MLoader TAVRO_GLOBAL;
Runtime::TOffsetFile OffsetFile TAVRO_GLOBAL;
Runtime::TFormatFile FormatFile TAVRO_GLOBAL;
Files::TFile File2 TAVRO_GLOBAL;
Files::TIni Ini TAVRO_GLOBAL;
Runtime::TConfig Config TAVRO_GLOBAL;
Runtime::TDShaderProcessor DShaderProcessor TAVRO_GLOBAL;
Memory::THeap Heap2 TAVRO_GLOBAL;

}  // namespace TAVRO::System::Globals

std::string LanguagesFolder TAVRO_GLOBAL;
TIni LanguageIni TAVRO_GLOBAL;
