/*
 * Gives the runtime globals their selector messages and names the config file next to the
 * executable.
 */
#include "core/tavro/system/library_objects.h"

#include <string>

namespace TAVRO::System::Runtime {

TThread::TThread() {
    Created.SetMessages("Поток уже создан", "Поток не создан");
    Suspended.SetMessages("Поток уже приостановлен", "Поток не приостановлен");
}

TBuffer::TBuffer() { Calculated.SetMessages("Внутренняя ошибка", "Буферы не рассчитаны"); }

TMLoader::TMLoader() = default;

TStr ConfigIniPath() {
    std::string path = TStr::ExtractDir(TStr::ExePath()).c_str();
    // ExePath names a file, so ExtractDir keeps its folder up to the last separator. If ExePath
    // fails, the result is just "/Config.ini".
    path += "/Config.ini";
    return TStr(path);
}

TConfig::TConfig() { Ini.SetFileName(ConfigIniPath()); }

}  // namespace TAVRO::System::Runtime
