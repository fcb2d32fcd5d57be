// The spooler's bidirectional channel: IBidiSpl, IBidiRequestContainer and
// IBidiRequest, served from the process's COM class table (CLSID_BidiSpl,
// CLSID_BidiRequestContainer, CLSID_BidiRequest) once this library is loaded.
//
// BindDevice opens the printer as OpenPrinter does with the access asked for
// (BIDI_ACCESS_ADMINISTRATOR asks for administration, which a printer set to
// refuse it fails with ERROR_ACCESS_DENIED, also left as the thread's last
// error). MultiSendRecv with the action "Get" hands the container's requests
// to the port monitor of the bound printer's port (see bidimonitor.h) and
// gives each request its result, its answer count and its first answer. A
// port whose monitor has no bidirectional entry answers ERROR_NOT_SUPPORTED;
// a monitor that does not answer within BidiTimeoutMs() ends the call with
// ERROR_TIMEOUT (the call it was making is left to end on its own).
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"

constexpr DWORD BIDI_ACCESS_ADMINISTRATOR = 0x1;
constexpr DWORD BIDI_ACCESS_USER = 0x2;

// Types of request input and answers.
constexpr DWORD BIDI_NULL = 0;
constexpr DWORD BIDI_INT = 1;
constexpr DWORD BIDI_FLOAT = 2;
constexpr DWORD BIDI_BOOL = 3;
constexpr DWORD BIDI_STRING = 4;
constexpr DWORD BIDI_TEXT = 5;
constexpr DWORD BIDI_ENUM = 6;
constexpr DWORD BIDI_BLOB = 7;

inline constexpr WCHAR BIDI_ACTION_GET[] = u"Get";

// Win32 codes a monitor reports for a whole exchange or one request.
constexpr DWORD ERROR_BIDI_STATUS_OK = 0;
constexpr DWORD ERROR_BIDI_NOT_SUPPORTED = ERROR_NOT_SUPPORTED;
constexpr DWORD ERROR_BIDI_SERVER_OFFLINE = 13003;
constexpr DWORD ERROR_BIDI_DEVICE_OFFLINE = 13004;
constexpr DWORD ERROR_BIDI_SCHEMA_NOT_SUPPORTED = 13005;

struct IBidiRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSchema(LPCWSTR pszSchema) = 0;
  // dwType BIDI_NULL takes no data; the data is copied.
  virtual HRESULT STDMETHODCALLTYPE SetInputData(DWORD dwType, const BYTE* pData, UINT uSize) = 0;
  // The request's own result once sent (S_OK, or an HRESULT of a Win32 code).
  virtual HRESULT STDMETHODCALLTYPE GetResult(HRESULT* phr) = 0;
  // Answer dwIndex: schema and data in CoTaskMemAlloc blocks the caller frees.
  virtual HRESULT STDMETHODCALLTYPE GetOutputData(DWORD dwIndex, LPWSTR* ppszSchema, DWORD* pdwType, BYTE** ppData,
                                                  ULONG* uSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnumCount(DWORD* pdwTotal) = 0;

 protected:
  ~IBidiRequest() = default;
};

struct IBidiRequestContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddRequest(IBidiRequest* pRequest) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRequestCount(ULONG* puCount) = 0;

 protected:
  ~IBidiRequestContainer() = default;
};

struct IBidiSpl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE BindDevice(LPCWSTR pszDeviceName, DWORD dwAccess) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnbindDevice() = 0;
  // pszAction "Get"; pRequestContainer a container made by CLSID_BidiRequestContainer.
  virtual HRESULT STDMETHODCALLTYPE MultiSendRecv(LPCWSTR pszAction, IBidiRequestContainer* pRequestContainer) = 0;

 protected:
  ~IBidiSpl() = default;
};

// The package's own class and interface ids for these.
inline constexpr CLSID CLSID_BidiSpl = {0x5A56B1D0, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x60, 0x01}};
inline constexpr CLSID CLSID_BidiRequestContainer = {0x5A56B1D0, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x60, 0x02}};
inline constexpr CLSID CLSID_BidiRequest = {0x5A56B1D0, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x60, 0x03}};
inline constexpr IID IID_IBidiSpl = {0x5A56B1D1, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x61, 0x01}};
inline constexpr IID IID_IBidiRequestContainer = {0x5A56B1D1, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x61, 0x02}};
inline constexpr IID IID_IBidiRequest = {0x5A56B1D1, 0x4E21, 0x4C6B, {0x9A, 0x31, 0x0B, 0x1D, 0x7E, 0x52, 0x61, 0x03}};

ZV_DECLARE_INTERFACE(IBidiRequest, IUnknown, IID_IBidiRequest);
ZV_DECLARE_INTERFACE(IBidiRequestContainer, IUnknown, IID_IBidiRequestContainer);
ZV_DECLARE_INTERFACE(IBidiSpl, IUnknown, IID_IBidiSpl);

namespace zv::spool {

// How long MultiSendRecv waits for a port monitor (default 10,000 ms).
DWORD BidiTimeoutMs();
void SetBidiTimeoutMs(DWORD ms);

// Registers the three classes in the class table (done when the library is
// loaded; may be called again).
void RegisterBidiClasses();

}  // namespace zv::spool

namespace zv::spool {
// Monitor calls still running (given up by a time-out or not yet ended).
int BidiPendingExchanges();
}  // namespace zv::spool
