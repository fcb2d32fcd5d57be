// The spooler's bidirectional channel over the port monitors' C entry.
#include "platform/spool/bidi.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/memory.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/bidimonitor.h"
#include "platform/spool/spool.h"

namespace zv::spool {

namespace {

// Carries bidirectional requests from COM callers to a port monitor's C entry and brings the
// answers back. BidiSpl is bound to a printer, takes a container of requests, finds the monitor of
// the printer's port and copies schemas and inputs into an Exchange, which a detached thread hands
// to the monitor. The caller waits up to g_timeoutMs, then either stores the results in the
// request objects, where their getters read them, or leaves the exchange to the thread.
// MultiSendRecv fails until BindDevice has succeeded.
std::atomic<DWORD> g_timeoutMs{10000};

HRESULT FromWin32(DWORD e) { return e ? HRESULT_FROM_WIN32(e) : S_OK; }

class BidiRequest : public ComObject<IBidiRequest> {
 public:
  HRESULT STDMETHODCALLTYPE SetSchema(LPCWSTR schema) override {
    if (!schema) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    schema_ = schema;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputData(DWORD type, const BYTE* data, UINT size) override {
    // The type codes run from BIDI_NULL (0) to BIDI_BLOB (7), so one upper bound refuses every
    // other code.
    if (type > BIDI_BLOB) return E_INVALIDARG;
    if (type != BIDI_NULL && size && !data) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    inputType_ = type;
    // With BIDI_NULL or null data both ends of the range are null, which clears any earlier input.
    input_.assign(data && type != BIDI_NULL ? data : nullptr, data && type != BIDI_NULL ? data + size : nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResult(HRESULT* hr) override {
    if (!hr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *hr = result_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data, ULONG* size) override {
    if (!schema || !type || !data || !size) return E_POINTER;
    *schema = nullptr;
    *data = nullptr;
    *size = 0;
    *type = BIDI_NULL;
    // The outputs are cleared by now, so a failure below leaves the caller null pointers and size
    // 0.
    std::lock_guard<std::mutex> hold(lock_);
    // count_ is 0 before the first exchange and after a failed one, so every index is refused
    // then.
    if (index >= count_) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    auto* s = static_cast<WCHAR*>(CoTaskMemAlloc((answerSchema_.size() + 1) * sizeof(WCHAR)));
    BYTE* d = answer_.empty() ? nullptr : static_cast<BYTE*>(CoTaskMemAlloc(answer_.size()));
    // An empty answer is returned as null data with S_OK; a null d is a failure only when there
    // are bytes to copy. CoTaskMemFree accepts null, so both blocks can be passed to it whichever
    // allocation failed.
    if (!s || (!answer_.empty() && !d)) {
      CoTaskMemFree(s);
      CoTaskMemFree(d);
      return E_OUTOFMEMORY;
    }
    std::copy(answerSchema_.begin(), answerSchema_.end(), s);
    s[answerSchema_.size()] = 0;
    if (d) std::copy(answer_.begin(), answer_.end(), d);
    *schema = s;
    *data = d;
    *size = static_cast<ULONG>(answer_.size());
    *type = answerType_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEnumCount(DWORD* total) override {
    if (!total) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *total = count_;
    return S_OK;
  }

  // Public because BidiSpl::MultiSendRecv reads the input and writes the answer fields directly.
  std::mutex lock_;
  std::u16string schema_;
  DWORD inputType_ = BIDI_NULL;
  std::vector<BYTE> input_;
  // Reads as pending until an exchange stores a result. A call that times out writes nothing here,
  // so the previous value stays.
  HRESULT result_ = E_PENDING_NOT_SENT;
  DWORD count_ = 0;
  std::u16string answerSchema_;
  DWORD answerType_ = BIDI_NULL;
  std::vector<BYTE> answer_;

 private:
  static constexpr HRESULT E_PENDING_NOT_SENT = static_cast<HRESULT>(0x8000000Au);  // E_PENDING
};

class BidiRequestContainer : public ComObject<IBidiRequestContainer> {
 public:
  HRESULT STDMETHODCALLTYPE AddRequest(IBidiRequest* request) override {
    // MultiSendRecv works on the fields of BidiRequest, which another implementation of the
    // interface would not have. A null request also ends here.
    auto* r = dynamic_cast<BidiRequest*>(request);
    if (!r) return E_INVALIDARG;  // only requests of this class
    std::lock_guard<std::mutex> hold(lock_);
    requests_.emplace_back(r);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRequestCount(ULONG* count) override {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *count = static_cast<ULONG>(requests_.size());
    return S_OK;
  }
  // Returns a copy made under the lock, so an exchange keeps a fixed list of requests while others
  // are being added.
  std::vector<ComPtr<BidiRequest>> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  std::mutex lock_;
  std::vector<ComPtr<BidiRequest>> requests_;
};

// A port monitor's bidirectional entry; modules stay loaded once loaded.
ZvBidiMonitorEntry MonitorEntry(const std::u16string& monitor) {
  static std::mutex lock;
  static std::map<std::u16string, ZvBidiMonitorEntry> cache;
  // Held through the registry look-up and the load, so two callers cannot look up and load a
  // monitor at the same time.
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = cache.find(monitor); it != cache.end()) return it->second;
  ZvBidiMonitorEntry entry = nullptr;
  // A backslash would lead to a deeper key; an empty name is what MonitorOfPort gives for a port
  // it cannot find.
  if (monitor.find(u'\\') == std::u16string::npos && !monitor.empty()) {
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + monitor;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
      WCHAR module[MAX_PATH] = {};
      // One character is held back from the size, so the zeroed array still ends in a NUL when the
      // value was stored without one.
      DWORD cb = sizeof(module) - sizeof(WCHAR), type = 0;
      if (RegQueryValueExW(k, u"Driver", nullptr, &type, reinterpret_cast<BYTE*>(module), &cb) == ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ) && module[0]) {
        if (HMODULE h = LoadLibraryW(module)) {
          entry = reinterpret_cast<ZvBidiMonitorEntry>(GetProcAddress(h, ZV_BIDI_MONITOR_ENTRY));
          // Released only when the export is missing: a cached entry points into its module, which
          // must stay loaded.
          if (!entry) FreeLibrary(h);
        }
      }
      RegCloseKey(k);
    }
  }
  if (entry) cache[monitor] = entry;  // a monitor without one is looked at again next time
  return entry;
}

// The monitor of a port, from the spooler's port list.
std::u16string MonitorOfPort(const std::u16string& port) {
  DWORD need = 0, n = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &need, &n);
  if (!need) return {};
  // Elements of eight bytes align the buffer for the structures and their pointers. The size is
  // rounded up: 20 bytes needed give (20 + 7) / 8 = 3 elements, 24 bytes.
  std::vector<uint64_t> buf((need + 7) / 8);
  if (!EnumPortsW(nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &n)) return {};
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < n; ++i)
    if (ports[i].pPortName && port == ports[i].pPortName && ports[i].pMonitorName) return ports[i].pMonitorName;
  return {};
}

// One call into a monitor, shared with the thread that makes it: when the
// wait gives up, the thread still owns what it uses and frees the answers.
struct Exchange {
  std::u16string port, printer;
  DWORD access = 0;
  // The items hold raw pointers into schemas and inputs, so neither vector may change once those
  // are taken.
  std::vector<std::u16string> schemas;
  std::vector<std::vector<BYTE>> inputs;
  std::vector<ZvBidiMonitorItem> items;
  std::mutex lock;
  std::condition_variable cv;
  // Both flags are guarded by lock and settle who frees the answers: the thread if it finds
  // abandoned set, otherwise the waiting caller.
  bool done = false;
  bool abandoned = false;
  DWORD rc = 0;

  // Both callers hold lock. The pointers are nulled, so a second call would free nothing twice.
  void FreeAnswers() {
    for (auto& it : items) {
      CoTaskMemFree(it.answer);
      CoTaskMemFree(it.answerSchema);
      it.answer = nullptr;
      it.answerSchema = nullptr;
    }
  }
};

std::atomic<int> g_pending{0};

class BidiSpl : public ComObject<IBidiSpl> {
 public:
  HRESULT STDMETHODCALLTYPE BindDevice(LPCWSTR device, DWORD access) override {
    if (!device) return E_POINTER;
    if (access != BIDI_ACCESS_ADMINISTRATOR && access != BIDI_ACCESS_USER) return E_INVALIDARG;
    std::u16string name = device;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = access == BIDI_ACCESS_ADMINISTRATOR ? PRINTER_ACCESS_ADMINISTER : PRINTER_ACCESS_USE;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, &defaults)) {
      DWORD e = GetLastError();
      SetLastError(e);
      // FromWin32(0) would be S_OK, so a failure without an error code is reported as an invalid
      // printer name.
      return FromWin32(e ? e : ERROR_INVALID_PRINTER_NAME);
    }
    std::u16string port;
    DWORD need = 0;
    // If the port cannot be read it stays empty and the bind still succeeds; the lack shows when
    // MultiSendRecv looks for a monitor.
    GetPrinterW(h, 2, nullptr, 0, &need);
    if (need) {
      std::vector<uint64_t> buf((need + 7) / 8);
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
      if (GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need) && info->pPortName)
        port = info->pPortName;
    }
    ClosePrinter(h);
    // The binding is replaced only after the printer has opened, so a failed bind leaves an
    // earlier one in force.
    std::lock_guard<std::mutex> hold(lock_);
    printer_ = std::move(name);
    port_ = std::move(port);
    access_ = access;
    bound_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnbindDevice() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!bound_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    bound_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MultiSendRecv(LPCWSTR action, IBidiRequestContainer* container) override {
    if (!action || !container) return E_POINTER;
    auto* c = dynamic_cast<BidiRequestContainer*>(container);
    if (!c || std::u16string_view(action) != BIDI_ACTION_GET) return E_INVALIDARG;
    // Shared with the thread, which can outlive this call after a time-out and still needs the
    // strings and items.
    auto ex = std::make_shared<Exchange>();
    {
      // Copied so that lock_ is not held during the wait; a rebind or unbind meanwhile does not
      // affect this exchange.
      std::lock_guard<std::mutex> hold(lock_);
      if (!bound_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
      ex->port = port_;
      ex->printer = printer_;
      ex->access = access_;
    }
    ZvBidiMonitorEntry entry = MonitorEntry(MonitorOfPort(ex->port));
    if (!entry) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    auto requests = c->Requests();
    for (auto& r : requests) {
      std::lock_guard<std::mutex> hold(r->lock_);
      ex->schemas.push_back(r->schema_);
      ex->inputs.push_back(r->inputType_ == BIDI_NULL ? std::vector<BYTE>() : r->input_);
    }
    // Pointers are taken only after all copies are in place: a push_back that reallocates can move
    // short strings and leave c_str() pointers dangling.
    ex->items.resize(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      ZvBidiMonitorItem& it = ex->items[i];
      it = ZvBidiMonitorItem{};
      it.schema = ex->schemas[i].c_str();
      it.inputType = requests[i]->inputType_;
      it.input = ex->inputs[i].data();
      it.inputSize = static_cast<DWORD>(ex->inputs[i].size());
    }
    // Counted before the thread starts, so its decrement cannot come first; the catch takes the
    // count back if no thread could be created.
    ++g_pending;
    try {
      std::thread([ex, entry] {
        ZvBidiMonitorCall call{ex->port.c_str(), ex->printer.c_str(), ex->access, BIDI_ACTION_GET,
                               ex->items.data(), static_cast<DWORD>(ex->items.size())};
        DWORD rc = entry(&call);
        {
          std::lock_guard<std::mutex> hold(ex->lock);
          ex->rc = rc;
          ex->done = true;
          if (ex->abandoned) ex->FreeAnswers();
        }
        ex->cv.notify_all();
        --g_pending;
      }).detach();
    } catch (const std::exception&) {
      --g_pending;
      return E_OUTOFMEMORY;
    }
    std::unique_lock<std::mutex> hold(ex->lock);
    // The predicate covers a monitor that finished before the wait began as well as spurious
    // wake-ups. The lock is held again on return, so abandoned is set before the thread can test
    // it.
    if (!ex->cv.wait_for(hold, std::chrono::milliseconds(g_timeoutMs.load()), [&] { return ex->done; })) {
      ex->abandoned = true;
      return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    HRESULT hr = FromWin32(ex->rc);
    for (size_t i = 0; i < requests.size(); ++i) {
      ZvBidiMonitorItem& it = ex->items[i];
      BidiRequest& r = *requests[i].Get();
      std::lock_guard<std::mutex> rh(r.lock_);
      // A failure of the whole exchange gives each request the same code and no answers.
      if (FAILED(hr)) {
        r.result_ = hr;
        r.count_ = 0;
        continue;
      }
      // One request can fail while the call returns S_OK: an item result of 13005 becomes
      // 0x800732CD for that request alone.
      r.result_ = FromWin32(it.result);
      r.count_ = it.result ? 0 : it.answerCount;
      r.answerType_ = it.answerType;
      // Without a schema from the monitor, the answer carries the one that was sent.
      r.answerSchema_ = it.answerSchema ? std::u16string(it.answerSchema) : ex->schemas[i];
      r.answer_.assign(it.answer, it.answer ? it.answer + it.answerSize : nullptr);
    }
    ex->FreeAnswers();
    return hr;
  }

 private:
  std::mutex lock_;
  bool bound_ = false;
  std::u16string printer_, port_;
  DWORD access_ = 0;
};

}  // namespace

DWORD BidiTimeoutMs() { return g_timeoutMs.load(); }
void SetBidiTimeoutMs(DWORD ms) { g_timeoutMs.store(ms); }
int BidiPendingExchanges() { return g_pending.load(); }

void RegisterBidiClasses() {
  RegisterComClass(CLSID_BidiSpl, CreateInstanceOf<BidiSpl>);
  RegisterComClass(CLSID_BidiRequestContainer, CreateInstanceOf<BidiRequestContainer>);
  RegisterComClass(CLSID_BidiRequest, CreateInstanceOf<BidiRequest>);
}

namespace {
// Initialising this constant runs the registration; the comma expression only supplies the bool.
const bool g_registered = (RegisterBidiClasses(), true);
}

}  // namespace zv::spool
