// A small in-process COM: apartments as per-thread counters, IUnknown and
// IClassFactory with a reference-counting helper base, GUID text, a class
// table that modules register to, the DllGetClassObject / DllCanUnloadNow
// plumbing of a module, IStream over global memory, ComPtr and VARIANT.
//
// The class table and the apartment state are one per process, also when
// several modules carry their own copy of this library. Object and lock
// counts (DllCanUnloadNow) are per copy, that is per module.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/sync/sync.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using REFGUID = const GUID&;
using LPCLSID = CLSID*;
using LPIID = IID*;

// HRESULTs of this area.
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT NOERROR = 0;

// ---- Apartments --------------------------------------------------------------
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Per thread: S_OK for the first call, S_FALSE for each further call with the
// same model (each needs its CoUninitialize), RPC_E_CHANGED_MODE (not
// counted) when the thread is already in the other model.
HRESULT CoInitialize(LPVOID pvReserved);  // single-threaded apartment
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// ---- GUIDs -----------------------------------------------------------------
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3A}};

inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case). Returns the characters
// written with the terminator (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same text in a CoTaskMemAlloc block the caller frees with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Braced GUID text (hex digits in either case) -> GUID. A null text gives
// GUID_NULL. Bad text: CO_E_CLASSSTRING (CLSIDFromString), E_INVALIDARG
// (IIDFromString); the output is then GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

// A new random GUID (version 4, variant 1). E_FAIL when the system has no
// random bytes to give; E_INVALIDARG for a null pointer.
HRESULT CoCreateGuid(GUID* pguid);

// The RPC text of a GUID: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case,
// no braces, 36 characters and a terminator) in a block the caller frees
// with RpcStringFreeW.
using UUID = GUID;
using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;
inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* out);
RPC_STATUS RpcStringFreeW(RPC_WSTR* text);

namespace zv {
// A strict order on GUIDs (for maps).
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const;
};
}  // namespace zv

// ---- IUnknown and IClassFactory ------------------------------------------------
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end through Release
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
using LPCLASSFACTORY = IClassFactory*;

namespace zv {

// The interface id of an interface type, and whether an interface answers to
// an id (its own or one of its bases'). Declare new interfaces with
// ZV_DECLARE_INTERFACE(Interface, Base, iid).
template <class I>
struct InterfaceTraits;

template <>
struct InterfaceTraits<IUnknown> {
  static constexpr const IID& iid = IID_IUnknown;
  static bool Answers(REFIID riid) { return riid == IID_IUnknown; }
};

#define ZV_DECLARE_INTERFACE(Interface, Base, IidConstant)                           \
  template <>                                                                      \
  struct zv::InterfaceTraits<Interface> {                                          \
    static constexpr const IID& iid = IidConstant;                                 \
    static bool Answers(REFIID riid) {                                             \
      return riid == IidConstant || zv::InterfaceTraits<Base>::Answers(riid);      \
    }                                                                              \
  }

template <class I>
const IID& IidOf() {
  return InterfaceTraits<I>::iid;
}

// Live objects (made with ComObject) and server locks (LockServer) of this
// module, that is of this copy of the library.
LONG ModuleObjectCount();
LONG ModuleLockCount();
void ModuleAddObject();
void ModuleRemoveObject();
void ModuleLock(bool lock);

// The helper base of every object: an atomic reference count starting at 1
// (the creator's reference), QueryInterface over the listed interfaces and
// their bases, and deletion when the count reaches zero. Counts itself among
// the module's live objects. Create with new (std::nothrow) and hand out the
// first reference.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() { ModuleAddObject(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { ModuleRemoveObject(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (TryInterface<Interfaces>(riid, ppv) || ...);
    }
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  template <class I>
  bool TryInterface(REFIID riid, void** ppv) {
    if (!InterfaceTraits<I>::Answers(riid)) return false;
    *ppv = static_cast<I*>(this);
    return true;
  }

 private:
  template <class F, class...>
  struct FirstOf {
    using type = F;
  };
  using First = typename FirstOf<Interfaces...>::type;
  std::atomic<LONG> refs_{1};
};

// The function that makes an instance of a class: answers riid on success.
using CreateInstanceFn = HRESULT (*)(REFIID riid, void** ppv);

// Makes a T (ComObject-derived, default-constructible) answering riid.
template <class T>
HRESULT CreateInstanceOf(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  T* obj = new (std::nothrow) T();
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

// A class factory over a creation function: no aggregation, LockServer
// counts module locks.
class ClassFactory : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(CreateInstanceFn create) : create_(create) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  CreateInstanceFn create_;
};

// Registers a class in the process's class table (CoGetClassObject,
// CoCreateInstance and ModuleGetClassObject find it). A later registration of
// the same class replaces the earlier one. Returns false on bad arguments.
bool RegisterComClass(REFCLSID clsid, CreateInstanceFn create);
void UnregisterComClass(REFCLSID clsid);

// For a module's exports:
//   ZV_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return zv::ModuleGetClassObject(c, i, p); }
//   ZV_EXPORT HRESULT DllCanUnloadNow() { return zv::ModuleCanUnloadNow(); }
// ModuleGetClassObject gives a ClassFactory for a registered class
// (CLASS_E_CLASSNOTAVAILABLE and *ppv untouched otherwise; a failed
// QueryInterface leaves *ppv null and no factory alive). ModuleCanUnloadNow is
// S_OK while the module's server lock count is zero, else S_FALSE: live
// objects alone do not keep a module loaded.
HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT ModuleCanUnloadNow();

// Through a loaded module's exported DllGetClassObject: CO_E_ERRORINDLL when
// it exports none.
HRESULT GetClassObjectFromModule(HMODULE module, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CreateInstanceFromModule(HMODULE module, REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv);

}  // namespace zv

ZV_DECLARE_INTERFACE(IClassFactory, IUnknown, IID_IClassFactory);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// The caller's thread must be in an apartment (CO_E_NOTINITIALIZED), unless
// some thread of the process is in the multithreaded one. Classes come from
// the class table: objects registered with CoRegisterClassObject first, then
// creation functions registered with zv::RegisterComClass. Only in-process
// contexts are served (REGDB_E_CLASSNOTREG otherwise or when unknown).
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

// ---- Streams -----------------------------------------------------------------
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGC_DEFAULT = 0;
// The C library's <fcntl.h> (included above, so that it cannot come later)
// names its own lock modes LOCK_READ, LOCK_WRITE, LOCK_RW and LOCK_MAND as
// macros; the storage interfaces' lock types take their names here.
#undef LOCK_READ
#undef LOCK_WRITE
#undef LOCK_RW
#undef LOCK_MAND
constexpr DWORD LOCK_WRITE = 1;
constexpr DWORD LOCK_EXCLUSIVE = 2;
constexpr DWORD LOCK_ONLYONCE = 4;

struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};
using LPSTREAM = IStream*;

ZV_DECLARE_INTERFACE(ISequentialStream, IUnknown, IID_ISequentialStream);
ZV_DECLARE_INTERFACE(IStream, ISequentialStream, IID_IStream);

// A stream over a global memory block (hGlobal, or a new empty block when
// NULL). The stream's size starts as the block's size and the block grows
// and shrinks with it (hGlobal must then be moveable or null). Clones share
// the block and the size, each with its own position. fDeleteOnRelease frees
// the block when the last stream over it is released. Positions and sizes are
// limited to 32 bits, as for the Windows streams over global memory.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal (E_INVALIDARG for
// any other stream).
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// ---- ComPtr ----------------------------------------------------------------
namespace zv {

// Holds one reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      if (p_) p_->AddRef();
      if (old) old->Release();
    }
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  T** GetAddressOf() { return &p_; }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }
  // Adopts a reference the caller already owns.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // QueryInterface for U.
  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    if (!p_) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(IidOf<U>(), out->ReleaseAndGetVoidAddress());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zv

// ---- VARIANT ---------------------------------------------------------------
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    void* byref;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16));
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

inline VARTYPE& V_VT(VARIANT* v) { return v->vt; }
inline LONG& V_I4(VARIANT* v) { return v->lVal; }
inline BSTR& V_BSTR(VARIANT* v) { return v->bstrVal; }
inline VARIANT_BOOL& V_BOOL(VARIANT* v) { return v->boolVal; }
inline IUnknown*& V_UNKNOWN(VARIANT* v) { return v->punkVal; }

void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (a BSTR, a reference) and leaves it VT_EMPTY.
// DISP_E_BADVARTYPE (variant untouched) for a type this layer does not know.
HRESULT VariantClear(VARIANT* pvarg);
// Clears dest, then copies src into it (a new BSTR, a new reference).
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
