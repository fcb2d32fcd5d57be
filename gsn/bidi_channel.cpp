// The bidirectional request channel.
#include "gsn/bidi_channel.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/spool/bidi.h"

namespace zv::gsn {

// State shared by a CBidiIF and its COM thread. Each side holds its own shared_ptr, so the thread
// can outlast the object without touching freed memory. The flags, exitCode and spl change only
// under lock.
struct CBidiIF::ComThread {
  std::mutex lock;
  std::condition_variable cv;
  bool ready = false;
  bool ended = false;
  bool quit = false;
  DWORD exitCode = 0;
  ComPtr<IBidiSpl> spl;
  std::thread thread;
};

namespace {

// Holds the interface until quit is set. CoInitializeEx and CoUninitialize must pair up on one
// thread, so both are called here.
void ComThreadProc(std::shared_ptr<CBidiIF::ComThread> t) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IBidiSpl> spl;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_ALL, IID_IBidiSpl, spl.ReleaseAndGetVoidAddress());
    // Only a successful CoInitializeEx may be balanced, hence the uninitialise sits inside this
    // branch.
    if (FAILED(hr)) CoUninitialize();
  }
  std::unique_lock<std::mutex> hold(t->lock);
  if (FAILED(hr)) {
    // Keeps the low 16 bits of the HRESULT: 0x80070005 is stored as 5.
    t->exitCode = static_cast<DWORD>(hr) & 0xFFFF;
    t->ended = true;
    t->cv.notify_all();
    return;
  }
  t->spl = spl;
  t->ready = true;
  t->cv.notify_all();
  // The predicate is tested before sleeping, so a quit set before this point still ends the
  // thread.
  t->cv.wait(hold, [&] { return t->quit; });
  t->spl = nullptr;
  hold.unlock();
  // This thread's last reference must go before CoUninitialize. Both run with the lock released,
  // so they hold up nobody waiting for it.
  spl = nullptr;
  CoUninitialize();
  hold.lock();
  t->ended = true;
  t->cv.notify_all();
}

int Logged(CGSNLog* log, const char* message, int rc) {
  if (log) log->Line(kLogBidi, rc ? kMarkError : 0, message, "rc", rc);
  return rc;
}

int CallBindDevice(CGSNLog* log, IBidiSpl* spl, const std::u16string& printer) {
  HRESULT hr = spl->BindDevice(printer.c_str(), BIDI_ACCESS_ADMINISTRATOR);
  // Only a refusal for lack of rights is retried with user access; other failures are final.
  if (FAILED(hr) && GetLastError() == ERROR_ACCESS_DENIED) hr = spl->BindDevice(printer.c_str(), BIDI_ACCESS_USER);
  return Logged(log, "CBidiIF::CallBindDevice Return", FAILED(hr) ? -1 : 0);
}

int SetRequest(CGSNLog* log, IBidiRequest* r, const BidiRequestItem* item) {
  if (!r || !item || !item->schema) return -7;
  int rc = 0;
  if (FAILED(r->SetSchema(reinterpret_cast<LPCWSTR>(item->schema)))) rc = -1;
  else if (item->inputSize && item->input)
    rc = FAILED(r->SetInputData(BIDI_BLOB, static_cast<const BYTE*>(item->input), item->inputSize)) ? -1 : 0;
  else
    rc = FAILED(r->SetInputData(BIDI_NULL, nullptr, 0)) ? -1 : 0;
  if (log)
    log->LineWithData(kLogBidi, (rc ? kMarkError : 0) | kMarkData, item->input, item->input ? item->inputSize : 0,
                      "CBidiIF::SetRequest Return", "rc", rc);
  return rc;
}

// outputSize is the buffer's capacity on entry and the number of bytes delivered on return. An
// item without an output buffer or size expects no answer and succeeds at once.
int GetRespons(CGSNLog* log, IBidiRequest* r, BidiRequestItem* item) {
  if (!r || !item) return -7;
  if (!item->output || !item->outputSize) return 0;
  HRESULT result = S_OK;
  if (SUCCEEDED(r->GetResult(&result)) && FAILED(result) &&
      (static_cast<DWORD>(result) & 0xFFFF) == ERROR_BIDI_SCHEMA_NOT_SUPPORTED)
    return Logged(log, "CBidiIF::GetRespons BidiSchema Not Supported ", -1);
  DWORD count = 0;
  // A failed count is treated like an empty answer: success with size 0.
  if (FAILED(r->GetEnumCount(&count)) || count == 0) {
    *item->outputSize = 0;
    return Logged(log, "CBidiIF::GetRespons No Respons Return ", 0);
  }
  LPWSTR schema = nullptr;
  BYTE* data = nullptr;
  ULONG size = 0;
  DWORD type = BIDI_NULL;
  // Only the first value of the answer is read.
  if (FAILED(r->GetOutputData(0, &schema, &type, &data, &size))) return Logged(log, "CBidiIF::GetRespons Return", -9);
  int rc = 0;
  if (type != BIDI_NULL) {
    // An answer is never truncated: 20 bytes for a 16-byte buffer copy nothing, set the size to 0
    // and give -5.
    if (*item->outputSize < size) {
      *item->outputSize = 0;
      rc = -5;
    } else {
      if (size) std::memcpy(item->output, data, size);
      *item->outputSize = size;
    }
  } else {
    *item->outputSize = 0;
  }
  // GetOutputData hands both blocks to the caller, so they are freed on the -5 path too.
  CoTaskMemFree(schema);
  CoTaskMemFree(data);
  if (log)
    log->LineWithData(kLogBidi, (rc ? kMarkError : 0) | kMarkData, item->output, rc ? 0 : *item->outputSize,
                      "CBidiIF::GetRespons Return", "rc", rc);
  return rc;
}

}  // namespace

CBidiIF::CBidiIF(CGSNLog* log) : log_(log) {
  // The spooler's classes are in the class table once its library is loaded;
  // asking for them here also keeps that library among the module's own.
  zv::spool::RegisterBidiClasses();
  com_ = std::make_shared<ComThread>();
  try {
    com_->thread = std::thread(ComThreadProc, com_);
  } catch (const std::exception&) {
    com_.reset();
    return;
  }
  std::unique_lock<std::mutex> hold(com_->lock);
  // Waiting for ended as well lets a failed start return without using up the whole timeout.
  bool settled = com_->cv.wait_for(hold, std::chrono::milliseconds(kComThreadWaitMs),
                                   [&] { return com_->ready || com_->ended; });
  bool ready = com_->ready && com_->spl;
  hold.unlock();
  if (!settled) Logged(log_, "CBidiIF::CBidiIF COM thread start overran its wait", -1);
  if (ready) state_ = kBidiReady;
  else Stop();
}

CBidiIF::~CBidiIF() { Stop(); }

// Moving com_ out makes a second call do nothing, so the destructor may follow Close or a failed
// start.
void CBidiIF::Stop() {
  std::shared_ptr<ComThread> t = std::move(com_);
  if (!t) return;
  std::unique_lock<std::mutex> hold(t->lock);
  t->quit = true;
  t->cv.notify_all();
  bool ended = t->cv.wait_for(hold, std::chrono::milliseconds(kComThreadWaitMs), [&] { return t->ended; });
  hold.unlock();
  if (ended) {
    if (t->thread.joinable()) t->thread.join();
  } else {
    // The thread keeps its own share of what it uses; it is left to end.
    Logged(log_, "CBidiIF::Stop COM thread overran its wait", -1);
    // Destroying a joinable std::thread terminates the process, so a late thread must be detached.
    if (t->thread.joinable()) t->thread.detach();
  }
}

void CBidiIF::Close() {
  // An exchange in progress holds this lock, so Close waits for it to finish.
  std::lock_guard<std::mutex> hold(channelLock_);
  Stop();
  state_ = kBidiClosed;
}

// Sends all items as one request container and writes each answer back into its item. Returns 0,
// or a negative code: -7 for bad arguments, -6 once closed, -2 when server or device is offline.
int CBidiIF::SendRecvBidiContainer(const std::u16string& printer, BidiRequestItem* items, size_t count) {
  Logged(log_, "CBidiIF::SendRecvBidiContainer Enter", 0);
  int rc = 0;
  if (printer.empty() || !items) rc = -7;
  else if (state_ == kBidiNotReady) rc = -1;
  else if (state_ == kBidiClosed) rc = -6;
  if (rc) return Logged(log_, "CBidiIF::SendRecvBidiContainer Return", rc);
  for (size_t i = 0; i < count; ++i) {
    std::string schema = ToUtf8(reinterpret_cast<const WCHAR*>(items[i].schema));
    if (schema.size() > 259) schema.resize(259);
    if (log_) log_->Line(kLogBidi, 0, "  BidiSchema", schema.c_str(), static_cast<int>(i));
  }
  std::lock_guard<std::mutex> hold(channelLock_);
  // Tested again under the lock, because Close may have run since the first test.
  if (state_ != kBidiReady || !com_) return Logged(log_, "CBidiIF::SendRecvBidiContainer Return", -6);
  ComPtr<IBidiSpl> spl;
  {
    std::lock_guard<std::mutex> t(com_->lock);
    spl = com_->spl;
  }
  if (!spl) return Logged(log_, "CBidiIF::SendRecvBidiContainer Return", -1);
  // From a successful bind onwards, every path must reach UnbindDevice below.
  if (CallBindDevice(log_, spl.Get(), printer)) return Logged(log_, "CBidiIF::SendRecvBidiContainer Return", -1);
  // Kept in item order, so that answer i belongs to items[i].
  std::vector<ComPtr<IBidiRequest>> requests;
  ComPtr<IBidiRequestContainer> container;
  if (FAILED(CoCreateInstance(CLSID_BidiRequestContainer, nullptr, CLSCTX_ALL, IID_IBidiRequestContainer,
                              container.ReleaseAndGetVoidAddress()))) {
    rc = -1;
  } else {
    // The first item that fails stops the loop, and then nothing is sent.
    for (size_t i = 0; i < count && rc == 0; ++i) {
      ComPtr<IBidiRequest> r;
      if (FAILED(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_ALL, IID_IBidiRequest, r.ReleaseAndGetVoidAddress())) ||
          SetRequest(log_, r.Get(), &items[i]) || FAILED(container->AddRequest(r.Get())))
        rc = -1;
      else
        requests.push_back(r);
    }
    if (rc == 0) {
      HRESULT hr = spl->MultiSendRecv(BIDI_ACTION_GET, container.Get());
      if (FAILED(hr)) {
        DWORD code = static_cast<DWORD>(hr) & 0xFFFF;
        if (code == ERROR_INVALID_HANDLE || code == ERROR_NOT_SUPPORTED || code == ERROR_BIDI_SCHEMA_NOT_SUPPORTED) rc = -1;
        else if (code == ERROR_BIDI_SERVER_OFFLINE || code == ERROR_BIDI_DEVICE_OFFLINE) rc = -2;
        else rc = -9;
      } else {
        ULONG n = 0;
        if (FAILED(container->GetRequestCount(&n)) || n != count) rc = -9;
        // The first failing answer ends the loop and leaves the later items' outputs untouched.
        for (size_t i = 0; rc == 0 && i < n; ++i) {
          if (i >= requests.size()) rc = -9;
          else rc = GetRespons(log_, requests[i].Get(), &items[i]);
        }
      }
    }
  }
  container = nullptr;
  requests.clear();
  // A failed unbind is only logged; the result of the exchange stands.
  if (FAILED(spl->UnbindDevice())) Logged(log_, "CBidiIF::CallUnbindDevice Return", -1);
  return Logged(log_, "CBidiIF::SendRecvBidiContainer Return", rc);
}

}  // namespace zv::gsn
