#include "core/tavro/errors/terr.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::ErrorHandling {

namespace {

const std::string kDashes(70, '-');

// Appends of every TErr in the process go through this lock, so records that
// arrive at the same moment from several threads follow one another whole
// instead of one of them being lost.
std::mutex& AppendLock() {
    static std::mutex lock;
    return lock;
}

std::string Decimal(int32_t value) { return std::to_string(value); }

}  // namespace

TStr FormatHex(uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    char buffer[17];
    char* p = buffer + sizeof(buffer);
    *--p = '\0';
    do {
        *--p = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return TStr(p);
}

TStr FormatTimeLine() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char line[40];
    std::snprintf(line, sizeof(line), "[%u:%u:%u:%u]\r\n", unsigned{t.wHour}, unsigned{t.wMinute},
                  unsigned{t.wSecond}, unsigned{t.wMilliseconds});
    return TStr(line);
}

void TErr::AddNumber(TStr name, int32_t value) {
    DumpLines =
        DumpLines.ConcatCStr((std::string(name.c_str()) + " = " + Decimal(value) + "\r\n").c_str());
}

void TErr::AddHexValue(TStr name, uint32_t value) {
    DumpLines = DumpLines.ConcatCStr(
        (std::string(name.c_str()) + " = " + FormatHex(value).c_str() + "h\r\n").c_str());
}

void TErr::AddHexPointer(TStr name, const void* value) {
    DumpLines =
        DumpLines.ConcatCStr((std::string(name.c_str()) + " = " +
                              FormatHex(reinterpret_cast<uintptr_t>(value)).c_str() + "h\r\n")
                                 .c_str());
}

void TErr::AddAddress(TStr name, const void* value) {
    DumpLines = DumpLines.ConcatCStr((std::string(name.c_str()) + " = " +
                                      std::to_string(reinterpret_cast<intptr_t>(value)) + "\r\n")
                                         .c_str());
}

void TErr::AddQuoted(TStr name, TStr value) { AddQuotedC(std::move(name), value.c_str()); }

void TErr::AddQuotedC(TStr name, const char* value) {
    DumpLines = DumpLines.ConcatCStr(
        (std::string(name.c_str()) + " = \"" + (value ? value : "") + "\"\r\n").c_str());
}

void TErr::Write(TStr context, TStr text) {
    const DWORD code = GetLastError();
    SetLastError(code);
    const std::string systemText = Strings::SystemErrorText(code);

    std::string record = FormatTimeLine().c_str();
    record += context.c_str();
    record += " =>";
    record += systemText;
    record += "   \"";
    record += text.c_str();
    record += "\"\r\n\r\n";
    record += DumpLines.c_str();
    record += "Code: ";
    record += FormatHex(code).c_str();
    record += "h\r\n";
    record += kDashes;
    record += "\r\n";
    RecordText = TStr(record);
    AppendRecord(&RecordText, kErrorLogName, "");
    RecordText = TStr();
    DumpLines = TStr();

    // The hook gets the text without its closing period and line break; a
    // missing or shorter text gives the empty text.
    const std::string hookText =
        systemText.size() >= 3 ? systemText.substr(0, systemText.size() - 3) : std::string();
    CallTErrHook(hookText.c_str(), static_cast<int>(code));
    // Writing the record and the hook make calls of their own: the caller
    // still sees the failure it reported as the thread's last error.
    SetLastError(code);
}

void TErr::WriteMessage(TStr context, TStr text, TStr message) {
    std::string record = FormatTimeLine().c_str();
    record += context.c_str();
    record += " =>";
    record += message.c_str();
    record += "\r\n   \"";
    record += text.c_str();
    record += "\"\r\n\r\n";
    record += DumpLines.c_str();
    record += "\r\n";
    record += kDashes;
    record += "\r\n";
    RecordText = TStr(record);
    AppendRecord(&RecordText, kErrorLogName, "");
    RecordText = TStr();
    DumpLines = TStr();
    CallTErrHook(message.c_str(), 0);
}

bool TErr::OpenLogFile(TStr path) {
    hLog = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return hLog != INVALID_HANDLE_VALUE;
}

bool TErr::AppendRecord(const TStr* text, TStr fileName, TStr header) {
    std::string head = header.c_str();
    head += "\r\n" + kDashes + "\r\n";
    std::string path = TStr::ExtractDir(TStr::ExePath()).c_str();
    // Without a program folder the record is lost rather than written to
    // the root of the file system.
    if (path.empty()) return false;
    path += '/';
    path += fileName.c_str();

    std::lock_guard<std::mutex> guard(AppendLock());
    if (!OpenLogFile(TStr(path))) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(hLog, &size) != 0;
    // A new log starts with its header; header and record go out in one
    // write so that a reader never sees half of either.
    std::string out = ok && size.QuadPart == 0 ? head : std::string();
    out += text ? text->c_str() : "";
    if (ok) ok = SetFilePointerEx(hLog, size, nullptr, FILE_BEGIN) != 0;
    DWORD written = 0;
    if (ok && !out.empty())
        ok = WriteFile(hLog, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) != 0;
    CloseHandle(hLog);
    return ok;
}

}  // namespace TAVRO::System::ErrorHandling
