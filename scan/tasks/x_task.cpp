#include "scan/tasks/x_task.h"

#include <new>
#include <stdexcept>
#include <string>

#include "core/tavro/memory/valloc.h"
#include "platform/vcl/messages.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;
using TAVRO::System::Memory::vrealloc;

namespace {

std::mutex& StatusTextLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

X_Task::X_Task() : TaskName(u"<task_name>") {}

X_Task::~X_Task() {
    if (hThread) CloseHandle(hThread);
    vfree(ImportBuffer);
    vfree(ExportBuffer);
}

bool X_Task::AllocBuffers() {
    if (ImportSize) {
        ImportBuffer = static_cast<uint8_t*>(valloc(ImportSize));
        if (!ImportBuffer) return false;
    }
    if (ExportSize) {
        ExportBuffer = static_cast<uint8_t*>(valloc(ExportSize));
        if (!ExportBuffer) return false;
    }
    return true;
}

void X_Task::SetName(UnicodeString name) { TaskName = std::move(name); }

void X_Task::StoreStatusText(UnicodeString* text, const UnicodeString& value) {
    if (!text) return;
    std::lock_guard<std::mutex> hold(StatusTextLock());
    *text = value;
}

UnicodeString X_Task::ReadStatusText(const UnicodeString* text) {
    if (!text) return UnicodeString();
    std::lock_guard<std::mutex> hold(StatusTextLock());
    return *text;
}

UnicodeString X_Task::Quoted(const char* text) const {
    UnicodeString s = UnicodeString::FromAnsi("\"");
    s.Append(TaskName);
    s.AppendAnsi("\"");
    s.AppendAnsi(text);
    return s;
}

void X_Task::ReportError(const UnicodeString& message) {
    if (hWindow) {
        StoreStatusText(StatusText, message);
        PostMessageA(hWindow, WM_TASK_ERROR, 0, 0);
        return;
    }
    UnicodeString caption = TaskName;
    caption.AppendAnsi(" (Task ID=");
    caption.AppendAnsi(std::to_string(TaskId).c_str());
    caption.AppendAnsi(")");
    UnicodeString text = message;
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

void X_Task::PostFinished() {
    PostMessageA(hWindow, WM_TASK_FINISHED, static_cast<WPARAM>(TaskId), 0);
}

bool X_Task::SizeImportFromSource() {
    ImportSize = SourceTask->ExportSize;
    if (ImportSize == 0) {
        vfree(ImportBuffer);
        ImportBuffer = nullptr;
        return true;
    }
    auto* p = static_cast<uint8_t*>(vrealloc(ImportBuffer, ImportSize));
    if (!p) return false;
    ImportBuffer = p;
    return true;
}

X_BufferRing::Slot* X_Task::AcquireExport() {
    X_BufferRing::NoSlot why = X_BufferRing::NoSlot::Stopped;
    X_BufferRing::Slot* slot = ring_->AcquireFree([this] { return StopFlag.load() != 0; }, &why);
    // Every reader has ended (or none was connected): nobody would ever take
    // the buffers, so the scan cannot go on. A reader that failed has
    // reported its own reason already.
    if (!slot && why == X_BufferRing::NoSlot::NoConsumers)
        ReportError(Quoted(" task is waiting for readers ..."));
    return slot;
}

bool X_Task::ExportBatch(X_BufferRing::Slot& slot) {
    while (slot.Count < ring_->Room()) {
        if (StopFlag) return false;
        ExportBuffer = slot.Data + static_cast<size_t>(slot.Count) * ring_->BufferSize();
        if (!ProcessBuffer()) return false;
        slot.Tags[slot.Count++] = ExportTag;
    }
    return true;
}

void X_Task::ExportAll() {
    for (;;) {
        out_ = AcquireExport();
        if (!out_) return;
        const bool more = ExportBatch(*out_);
        ring_->Publish(out_);
        out_ = nullptr;
        if (!more) return;
    }
}

// One imported buffer through ProcessBuffer; a task that also exports fills
// the next buffer of its own batch meanwhile.
bool X_Task::PassImported() {
    if (NoReaders) return ProcessBuffer();
    if (out_ && out_->Count == ring_->Room()) {
        ring_->Publish(out_);
        out_ = nullptr;
    }
    if (!out_ && !(out_ = AcquireExport())) return false;
    ExportBuffer = out_->Data + static_cast<size_t>(out_->Count) * ring_->BufferSize();
    if (!ProcessBuffer()) return false;
    out_->Tags[out_->Count++] = ExportTag;
    return true;
}

void X_Task::ImportAll() {
    X_BufferRing& in = *SourceTask->ExportRing();
    const auto stopped = [this] { return StopFlag.load() != 0; };
    // A stop drops what was not taken yet; the source's own end does not:
    // what it published before it ended is still examined.
    while (X_BufferRing::Slot* slot = in.TakeFilled(stopped)) {
        struct GiveBack {
            X_BufferRing& ring;
            X_BufferRing::Slot* slot;
            uint32_t examined = 0;
            ~GiveBack() { ring.Release(slot, examined); }
        } back{in, slot};
        for (; back.examined < slot->Count; ++back.examined) {
            if (StopFlag) return;
            ImportBuffer = slot->Data + static_cast<size_t>(back.examined) * in.BufferSize();
            ImportTag = slot->Tags[back.examined];
            if (!PassImported()) return;
        }
    }
}

uint32_t X_Task::Loop() {
    if (SourceTask && ImportFromSource && !SizeImportFromSource()) {
        ReportError(UnicodeString::FromAnsi("Import buffer reallocation failed"));
        return 0;
    }
    // A buffer that AddTask could not size must not be filled or read.
    if (ImportSize && !ImportBuffer) {
        ReportError(UnicodeString::FromAnsi("Import buffer reallocation failed"));
        return 0;
    }
    if (ExportSize && !ExportBuffer) {
        ReportError(UnicodeString::FromAnsi("Export buffer reallocation failed"));
        return 0;
    }
    if (!NoReaders) {
        const uint32_t consumers = ring_->Consumers();
        if (!ring_->Allocate(ExportSize, kBatchBytes,
                             (consumers ? consumers : 1) + kSpareBatches)) {
            ReportError(UnicodeString::FromAnsi("Export buffer reallocation failed"));
            return 0;
        }
    }
    // The passes point the two buffers into the batches; the task's own
    // blocks come back when the loop is over.
    struct Keep {
        X_Task& task;
        uint8_t* import;
        uint8_t* exported;
        ~Keep() {
            task.ImportBuffer = import;
            task.ExportBuffer = exported;
        }
    } keep{*this, ImportBuffer, ExportBuffer};
    if (SourceTask)
        ImportAll();
    else if (!NoReaders)
        ExportAll();
    return 1;
}

void X_Task::ReportFailure(std::exception_ptr failure) {
    const char* why = "an unexpected error";
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    } catch (const std::exception& e) {
        text = e.what();
        why = text.c_str();
    } catch (...) {
    }
    try {
        ReportError(Quoted((std::string(" task has stopped: ") + why).c_str()));
    } catch (...) {
        // Not even the report could be made; the end below still tells the window.
    }
}

uint32_t X_Task::End(bool prepared, uint32_t result) {
    StopFlag = 1;
    if (ring_) {
        // What a middle stage had filled is still handed on.
        if (out_) ring_->Publish(out_);
        out_ = nullptr;
        ring_->Close();
    }
    if (prepared) {
        try {
            Finish();
        } catch (...) {
            ReportFailure(std::current_exception());
            result = 0;
        }
    }
    if (SourceTask && SourceTask->ExportRing()) SourceTask->ExportRing()->Leave(result == 0);
    PostFinished();
    return result;
}

uint32_t X_Task::Run() {
    // Every task has a ring, so that its readers (if any) see it end.
    if (!ring_) OpenExportRing();
    bool prepared = false;
    uint32_t result = 0;
    try {
        prepared = Prepare();
        if (prepared) result = Loop();
    } catch (...) {
        // A task's failure (a failed allocation among others) ends this task
        // with a report; the window then stops the rest of the scan.
        ReportFailure(std::current_exception());
        result = 0;
    }
    return End(prepared, result);
}

DWORD X_TaskThreadProc(LPVOID task) { return static_cast<X_Task*>(task)->Run(); }

UnicodeString WidenAnsiString(const char* text) { return UnicodeString::FromAnsi(text); }

}  // namespace ZEMTA
