// Kernel-object handles.
//
// Every object that Windows reaches through a HANDLE closed by CloseHandle
// (files, file mappings, and in the sync area mutexes, events, semaphores,
// threads, processes) derives from zv::KernelObject. A HANDLE is an entry in a
// process-wide table that holds a shared reference to the object: the object
// lives until its last handle is closed (DuplicateHandle adds a handle to the
// same object). Handle values are small multiples of 4, never NULL and never
// INVALID_HANDLE_VALUE, and are not reused for a long time, so that a stale
// handle fails with ERROR_INVALID_HANDLE instead of reaching another object.
//
// For other areas (the sync area in particular):
//   class Event : public zv::KernelObject {
//    public: Event() : KernelObject(zv::HandleKind::Event) {} ...
//   };
//   HANDLE h = zv::NewHandle(std::make_shared<Event>(...));
//   auto ev = zv::HandleObject<Event>(h, zv::HandleKind::Event);  // null + ERROR_INVALID_HANDLE if not
// CloseHandle drops the table entry; put release work in the destructor.
// OnClose() is called each time a handle to the object is closed (before the
// reference goes), for objects that must act per handle.
#pragma once

#include <memory>

#include "platform/base/types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

namespace zv {

enum class HandleKind : uint32_t {
  File = 1,
  FileMapping,
  Mutex,
  Event,
  Semaphore,
  Thread,
  Process,
  Timer,
  FindFile,
  Other,
};

class KernelObject {
 public:
  explicit KernelObject(HandleKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  HandleKind kind() const { return kind_; }
  virtual void OnClose() {}

 private:
  HandleKind kind_;
};

// A new handle to obj (never fails short of memory).
HANDLE NewHandle(std::shared_ptr<KernelObject> obj);
// The object behind h, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
// The same, checked for kind and cast.
template <class T>
std::shared_ptr<T> HandleObject(HANDLE h, HandleKind kind) {
  auto o = LookupHandle(h);
  if (!o) return nullptr;
  if (o->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

// A POSIX mode carried by a security descriptor. A SECURITY_ATTRIBUTES whose
// lpSecurityDescriptor points to a FileModeDescriptor (magic first) asks
// CreateFile / CreateDirectory / CreateFileMapping for that mode; any other
// descriptor leaves the default (0666 / 0777 less the umask). A security-
// descriptor implementation that wants its DACLs honoured puts one of these at
// the start of its descriptor.
struct FileModeDescriptor {
  static constexpr uint32_t kMagic = 0x444D565Au;  // "ZVMD"
  uint32_t magic = kMagic;
  uint32_t mode = 0600;
};
// The mode asked for by sa, or -1 when it asks for none.
int ModeFromSecurityAttributes(const SECURITY_ATTRIBUTES* sa);
// SECURITY_ATTRIBUTES asking for owner-only files (0600) / folders (0700).
const SECURITY_ATTRIBUTES* OwnerOnlyFileAttributes();
const SECURITY_ATTRIBUTES* OwnerOnlyFolderAttributes();

}  // namespace zv

// Closes any handle of the table. FALSE with ERROR_INVALID_HANDLE for one that
// is not open.
BOOL CloseHandle(HANDLE hObject);
// Only within this process: the process handles are not looked at. The new
// handle refers to the same object (files share their position, as on Windows).
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
