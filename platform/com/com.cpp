// Apartments, GUID text, the class table and module plumbing, VARIANT.
#include "platform/com/com.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <map>
#include <mutex>
#include <vector>

#include "platform/module/module.h"

namespace zv::com {

struct RegisteredObject {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

// The process-wide state (see ComAnchor below).
struct ComState {
  std::mutex lock;
  std::map<CLSID, CreateInstanceFn, GuidLess> classes;
  std::vector<RegisteredObject> objects;
  DWORD nextCookie = 1;
  std::atomic<LONG> multithreaded{0};  // threads now in the multithreaded apartment
  pthread_key_t apartmentKey;
};

}  // namespace zv::com

namespace zv::detail {
// One state for the process, whichever module's copy of this library runs: a
// GNU unique symbol, which programs export through zvplat_com's link option.
__attribute__((visibility("default"))) inline std::atomic<zv::com::ComState*> g_comAnchor{nullptr};
}  // namespace zv::detail

namespace zv::com {
namespace {

ComState& State() {
  ComState* s = zv::detail::g_comAnchor.load(std::memory_order_acquire);
  if (!s) {
    auto* fresh = new ComState();
    pthread_key_create(&fresh->apartmentKey, nullptr);
    if (zv::detail::g_comAnchor.compare_exchange_strong(s, fresh, std::memory_order_acq_rel)) {
      s = fresh;
    } else {
      pthread_key_delete(fresh->apartmentKey);
      delete fresh;
    }
  }
  return *s;
}

// Per thread: how often the thread entered its apartment, and which one. Kept
// in the thread-specific value itself (count * 4 + model), so that nothing
// needs freeing when the thread ends, whichever module's copy set it.
struct Apartment {
  uintptr_t count;
  DWORD model;  // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED
};

Apartment GetApartment() {
  auto v = reinterpret_cast<uintptr_t>(pthread_getspecific(State().apartmentKey));
  return Apartment{v >> 2, static_cast<DWORD>(v & COINIT_APARTMENTTHREADED)};
}

void SetApartment(const Apartment& a) {
  uintptr_t v = (a.count << 2) | (a.model & COINIT_APARTMENTTHREADED);
  pthread_setspecific(State().apartmentKey, reinterpret_cast<void*>(v));
}

bool InApartment() { return GetApartment().count > 0 || State().multithreaded.load() > 0; }

// Per copy of the library: the module's own counts.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

void FormatGuid(const GUID& g, WCHAR out[39]) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<WCHAR>(buf[i]);
}

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Exactly "{8-4-4-4-12}" with hex digits, nothing after.
bool ParseGuid(LPCOLESTR s, GUID& g) {
  static const char shape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  uint8_t bytes[16];
  int nibble = 0;
  for (int i = 0; i < 38; ++i) {
    WCHAR c = s[i];
    if (c == 0) return false;
    if (shape[i] == 'X') {
      int d = HexDigit(c);
      if (d < 0) return false;
      if (nibble % 2 == 0)
        bytes[nibble / 2] = static_cast<uint8_t>(d << 4);
      else
        bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | d);
      ++nibble;
    } else if (c != static_cast<WCHAR>(shape[i])) {
      return false;
    }
  }
  if (s[38] != 0) return false;
  g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  return true;
}

HRESULT GuidToNewString(const GUID& g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
  if (!*out) return E_OUTOFMEMORY;
  FormatGuid(g, *out);
  return S_OK;
}

}  // namespace
}  // namespace zv::com

using namespace zv::com;

// ---- Apartments ----------------------------------------------------------------

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  constexpr DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (coInit & ~known) return E_INVALIDARG;
  DWORD model = coInit & COINIT_APARTMENTTHREADED;
  Apartment a = GetApartment();
  if (a.count > 0) {
    if (a.model != model) return RPC_E_CHANGED_MODE;
    if (a.count >= (UINTPTR_MAX >> 2)) return E_OUTOFMEMORY;
    ++a.count;
    SetApartment(a);
    return S_FALSE;
  }
  SetApartment(Apartment{1, model});
  if (model == COINIT_MULTITHREADED) ++State().multithreaded;
  return S_OK;
}

void CoUninitialize() {
  Apartment a = GetApartment();
  if (a.count == 0) return;
  --a.count;
  SetApartment(a);
  if (a.count == 0 && a.model == COINIT_MULTITHREADED) --State().multithreaded;
}

// ---- GUID text -------------------------------------------------------------------

int StringFromGUID2(REFGUID g, LPOLESTR out, int cchMax) {
  if (!out || cchMax < 39) return 0;
  FormatGuid(g, out);
  return 39;
}

HRESULT CoCreateGuid(GUID* out) {
  if (!out) return E_INVALIDARG;
  uint8_t b[16];
  FILE* f = std::fopen("/dev/urandom", "rb");
  const bool read = f && std::fread(b, 1, sizeof b, f) == sizeof b;
  if (f) std::fclose(f);
  if (!read) return E_FAIL;
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  out->Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  out->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  out->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(out->Data4, b + 8, 8);
  return S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* out) {
  if (!uuid || !out) return RPC_S_INVALID_ARG;
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1, uuid->Data2,
                uuid->Data3, uuid->Data4[0], uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4],
                uuid->Data4[5], uuid->Data4[6], uuid->Data4[7]);
  *out = new (std::nothrow) WCHAR[37];
  if (!*out) return RPC_S_OUT_OF_MEMORY;
  for (int i = 0; i < 37; ++i) (*out)[i] = static_cast<WCHAR>(buf[i]);
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  delete[] *text;
  *text = nullptr;
  return RPC_S_OK;
}

HRESULT StringFromCLSID(REFCLSID c, LPOLESTR* out) { return GuidToNewString(c, out); }
HRESULT StringFromIID(REFIID i, LPOLESTR* out) { return GuidToNewString(i, out); }

HRESULT CLSIDFromString(LPCOLESTR s, LPCLSID out) {
  if (!out) return E_INVALIDARG;
  if (!s) {
    *out = CLSID_NULL;
    return NOERROR;
  }
  if (!ParseGuid(s, *out)) {
    *out = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR s, LPIID out) {
  if (!out) return E_INVALIDARG;
  if (!s) {
    *out = IID_NULL;
    return S_OK;
  }
  if (!ParseGuid(s, *out)) {
    *out = IID_NULL;
    return E_INVALIDARG;
  }
  return S_OK;
}

namespace zv {

bool GuidLess::operator()(const GUID& a, const GUID& b) const {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

// ---- Module counts and class objects ------------------------------------------------

LONG ModuleObjectCount() { return g_objects.load(); }
LONG ModuleLockCount() { return g_locks.load(); }
void ModuleAddObject() { ++g_objects; }
void ModuleRemoveObject() { --g_objects; }
void ModuleLock(bool lock) {
  if (lock)
    ++g_locks;
  else
    --g_locks;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_(riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  ModuleLock(lock != FALSE);
  return S_OK;
}

bool RegisterComClass(REFCLSID clsid, CreateInstanceFn create) {
  if (!create || clsid == CLSID_NULL) return false;
  ComState& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  s.classes[clsid] = create;
  return true;
}

void UnregisterComClass(REFCLSID clsid) {
  ComState& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  s.classes.erase(clsid);
}

// The creation function registered for a class, or null.
CreateInstanceFn FindClass(REFCLSID clsid);
CreateInstanceFn FindClass(REFCLSID clsid) {
  ComState& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  auto it = s.classes.find(clsid);
  return it == s.classes.end() ? nullptr : it->second;
}

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  CreateInstanceFn create = FindClass(clsid);
  if (!create) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory(create);
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

HRESULT ModuleCanUnloadNow() { return g_locks.load() == 0 ? S_OK : S_FALSE; }

HRESULT GetClassObjectFromModule(HMODULE module, REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!module) return E_INVALIDARG;
  using Fn = HRESULT (*)(REFCLSID, REFIID, void**);
  FARPROC p = GetProcAddress(module, "DllGetClassObject");
  if (!p) return CO_E_ERRORINDLL;
  return reinterpret_cast<Fn>(p)(clsid, riid, ppv);
}

HRESULT CreateInstanceFromModule(HMODULE module, REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetClassObjectFromModule(module, clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

}  // namespace zv

// ---- The class table ------------------------------------------------------------------

HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!InApartment()) return CO_E_NOTINITIALIZED;
  if (!(ctx & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  IUnknown* registered = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lk(s.lock);
    for (auto& r : s.objects) {
      if (r.clsid == clsid) {
        registered = r.object;
        registered->AddRef();
        break;
      }
    }
  }
  if (registered) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  if (!zv::FindClass(clsid)) return REGDB_E_CLASSNOTREG;
  return zv::ModuleGetClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD ctx, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD ctx, DWORD, LPDWORD cookie) {
  if (!object || !cookie) return E_INVALIDARG;
  if (!(ctx & CLSCTX_INPROC)) return E_INVALIDARG;
  if (!InApartment()) return CO_E_NOTINITIALIZED;
  ComState& s = State();
  std::lock_guard<std::mutex> lk(s.lock);
  object->AddRef();
  DWORD c = s.nextCookie++;
  s.objects.push_back({c, clsid, object});
  *cookie = c;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lk(s.lock);
    for (auto it = s.objects.begin(); it != s.objects.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        s.objects.erase(it);
        break;
      }
    }
  }
  if (!object) return E_INVALIDARG;
  object->Release();
  return S_OK;
}

// ---- VARIANT -----------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->record.pvRecord = nullptr;
  v->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_BOOL:
      break;
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  switch (src->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_BOOL:
    case VT_BSTR:
    case VT_UNKNOWN:
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  if (dest == src) return S_OK;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }
  *dest = copy;
  return S_OK;
}
