// A printer-information client for tests: every call is written as one line
// to a shared record (with whether it came with the manager the test named)
// and answered from the test's settings.  Install() makes every new UI
// process manager get one; the destructor of the scope object puts the
// package's own factory back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/ddi/bidiclient.h"
#include "ui/framework/uiprocmgr.h"

namespace bidi_test {

struct Record {
    std::vector<std::string> calls;
    int made = 0;
    UIProc::CUIProcMgr* manager = nullptr;  // the manager the calls should name
    int answer = 1;                         // what the operations answer
    // What the release saw of the manager: the INI reader already gone, the
    // library still there.
    bool releasedBeforeLibrary = false;
    bool releasedAfterIni = false;
};

inline Record& Shared() {
    static Record record;
    return record;
}

class RecordingBidi : public DDI::IBidiClient {
public:
    ~RecordingBidi() override {
        Record& r = Shared();
        r.calls.push_back("release");
        if (r.manager != nullptr) {
            r.releasedBeforeLibrary = r.manager->BidiLibrary() != nullptr;
            r.releasedAfterIni = r.manager->Ini() == nullptr;
        }
    }
    int Initialize(UIProc::CUIProcMgr* manager, HWND, int showMessages) override {
        return Note("Initialize show=" + std::to_string(showMessages), manager);
    }
    int AutoAcquire(HWND, UIProc::CUIProcMgr* manager) override { return Note("AutoAcquire", manager); }
    int RequestStatus(UIProc::CUIProcMgr* manager) override { return Note("RequestStatus", manager); }
    int ReadStoredStatus(UIProc::CUIProcMgr* manager, DDI::TonerAndPhotoStatusRecord* record) override {
        if (record != nullptr) *record = DDI::TonerAndPhotoStatusRecord{};
        return Note("ReadStoredStatus", manager);
    }
    int DiscardStoredStatus(UIProc::CUIProcMgr* manager) override { return Note("DiscardStoredStatus", manager); }
    std::unique_ptr<DDI::CTotalStatus> GetTotalStatus(HWND, UIProc::CUIProcMgr* manager) override {
        Note("GetTotalStatus", manager);
        return nullptr;
    }
    int GetFromPrinter(UIProc::CUIProcMgr* manager) override { return Note("GetFromPrinter", manager); }

private:
    static int Note(const std::string& what, UIProc::CUIProcMgr* manager) {
        Record& r = Shared();
        r.calls.push_back(what + (manager != nullptr && manager == r.manager ? "" : " (another manager)"));
        return r.answer;
    }
};

// While it lives, new managers get a recording client.
struct Install {
    Install() {
        Shared() = Record{};
        DDI::SetBidiClientFactory([]() -> std::unique_ptr<DDI::IBidiClient> {
            ++Shared().made;
            return std::make_unique<RecordingBidi>();
        });
    }
    ~Install() { DDI::SetBidiClientFactory(nullptr); }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;
};

}  // namespace bidi_test
