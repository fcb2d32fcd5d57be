// The factory of the printer-information client and the release-only client.
#include "ui/ddi/bidiclient.h"

#include <atomic>

#include "ui/ddi/qkapidll.h"

namespace DDI {

namespace {

// Creates printer-information clients through a replaceable function held in one atomic pointer.
// With none set, callers get an idle client whose requests all answer 0 or null.
std::atomic<BidiClientFactory> g_factory{nullptr};

}  // namespace

CIdleBidi::~CIdleBidi() {
    // The idle Initialize sets neither field, so a release happens only when other code has filled
    // in both.
    if (initialised && library != nullptr) library->Release();
}

int CIdleBidi::Initialize(UIProc::CUIProcMgr*, HWND, int) { return 0; }
int CIdleBidi::AutoAcquire(HWND, UIProc::CUIProcMgr*) { return 0; }
int CIdleBidi::RequestStatus(UIProc::CUIProcMgr*) { return 0; }
int CIdleBidi::ReadStoredStatus(UIProc::CUIProcMgr*, TonerAndPhotoStatusRecord*) { return 0; }
int CIdleBidi::DiscardStoredStatus(UIProc::CUIProcMgr*) { return 0; }
std::unique_ptr<CTotalStatus> CIdleBidi::GetTotalStatus(HWND, UIProc::CUIProcMgr*) { return nullptr; }
int CIdleBidi::GetFromPrinter(UIProc::CUIProcMgr*) { return 0; }

std::unique_ptr<IBidiClient> CreateBidiClient() {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes it between them.
    BidiClientFactory factory = g_factory.load();
    return factory != nullptr ? factory() : std::make_unique<CIdleBidi>();
}

void SetBidiClientFactory(BidiClientFactory factory) { g_factory.store(factory); }

}  // namespace DDI
