// The process-wide handle table.
#include "platform/base/handle.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zv {
namespace {

// Maps integer handle values to shared references on kernel objects through one mutex-guarded
// table, and carries POSIX modes in security attributes. NewHandle inserts an entry, LookupHandle
// copies its reference out and CloseHandle removes it; DuplicateHandle chains these, so several
// handles can share one object. The mode helpers do not touch the table.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> map;
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  // Never destroyed: handles may be closed from static destructors.
  static HandleTable* t = new HandleTable;
  return *t;
}

constexpr uintptr_t kFirst = 0x100;
constexpr uintptr_t kLast = 0x3FFFFFF0;  // fits every pointer width, far from -1/-2

bool IsPseudo(HANDLE h) {
  auto v = reinterpret_cast<intptr_t>(h);
  return v == -1 || v == -2;  // current process / current thread
}

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> obj) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = t.next;
  // After a wrap the candidate may still be open, so probe in steps of 4. Issuing 0x3FFFFFF0 sets
  // next back to 0x100; if 0x100 is still held, 0x104 is tried.
  while (t.map.count(v)) {
    v += 4;
    if (v > kLast) v = kFirst;
  }
  t.next = v + 4 > kLast ? kFirst : v + 4;
  t.map.emplace(v, std::move(obj));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
  HandleTable& t = Table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
    // The copied reference keeps the object alive even if another thread closes h right after the
    // lock is released.
    if (it != t.map.end()) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

int ModeFromSecurityAttributes(const SECURITY_ATTRIBUTES* sa) {
  if (!sa || !sa->lpSecurityDescriptor) return -1;
  uint32_t magic;
  // Copied rather than dereferenced, as a void pointer promises no alignment. A non-null
  // descriptor must have at least four readable bytes.
  std::memcpy(&magic, sa->lpSecurityDescriptor, sizeof magic);
  if (magic != FileModeDescriptor::kMagic) return -1;
  uint32_t mode;
  std::memcpy(&mode, static_cast<const char*>(sa->lpSecurityDescriptor) + 4, sizeof mode);
  // The mask keeps the result within 0 to 07777, so it cannot be confused with -1.
  return static_cast<int>(mode & 07777);
}

const SECURITY_ATTRIBUTES* OwnerOnlyFileAttributes() {
  static FileModeDescriptor d{FileModeDescriptor::kMagic, 0600};
  static SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &d, FALSE};
  return &sa;
}

const SECURITY_ATTRIBUTES* OwnerOnlyFolderAttributes() {
  static FileModeDescriptor d{FileModeDescriptor::kMagic, 0700};
  static SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &d, FALSE};
  return &sa;
}

}  // namespace zv

BOOL CloseHandle(HANDLE hObject) {
  if (zv::IsPseudo(hObject)) return TRUE;  // as Windows: closing a pseudo handle does nothing
  // Declared outside the locked block so that OnClose also runs unlocked; the mutex is not
  // recursive.
  std::shared_ptr<zv::KernelObject> obj;
  {
    zv::HandleTable& t = zv::Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.map.find(reinterpret_cast<uintptr_t>(hObject));
    if (it == t.map.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    obj = std::move(it->second);
    t.map.erase(it);
  }
  obj->OnClose();
  obj.reset();  // outside the table lock: destructors may use handles
  return TRUE;
}

BOOL DuplicateHandle(HANDLE, HANDLE hSourceHandle, HANDLE, HANDLE* lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  auto obj = zv::LookupHandle(hSourceHandle);
  if (!obj) return FALSE;
  // obj holds its own reference, so the object survives even when this closes its last handle.
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSourceHandle);
  if (!lpTargetHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpTargetHandle = zv::NewHandle(std::move(obj));
  return TRUE;
}
