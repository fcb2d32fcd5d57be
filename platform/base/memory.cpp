// Allocation families with tagged blocks.
//
// Every block starts with a 32-byte header (family, size, lock count, owning
// heap, and for BSTRs the byte length right before the text). Live blocks are
// also kept in a table, so that a pointer is checked before its header is read:
// a pointer that is not a live block of the expected family is reported
// instead of being freed.
#include "platform/base/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Implements the Windows allocation families on malloc, with a header in front of each block the
// caller sees. NewBlock fills the header and enters the user pointer in the registry's live table;
// the public calls look a pointer up there before HeaderOf reads anything, and DropBlock removes
// the entry and frees the memory. Global and local memory share the Mem helpers, and heaps also
// keep a set of their own blocks. One registry mutex guards the tables and is not recursive, so
// LiveFamily, Check, NewBlock, DropBlock and ResizeBlock must be called without holding it.
struct BlockHeader {
  uint32_t magic;
  uint32_t family;
  // Bytes usable after the header, as requested. For a BSTR this includes the room for the
  // terminator.
  uint64_t size;
  uint64_t heap;  // owning heap (Heap family)
  uint32_t locks;
  uint32_t tail;  // BSTR: byte length; others: flags
};
// tail has to stay the last field, because a BSTR's byte length sits in the four bytes just before
// its text. A size of 32 also keeps the user pointer aligned to 16 whenever malloc's result is.
static_assert(sizeof(BlockHeader) == 32);
constexpr uint32_t kMagic = 0x4B4C425Au;  // "ZBLK"
constexpr size_t kHeader = sizeof(BlockHeader);
// A moveable handle points this far before the block, into its own header, so
// it never equals the address of any block.
constexpr uintptr_t kMoveableOffset = 16;
constexpr uint32_t kFlagMoveable = 1;
constexpr DWORD kErrorNotLocked = 158;

// A heap has no memory of its own; it is a set of user pointers. The set tells its blocks from
// those of other heaps and lists what HeapDestroy must free.
struct Heap {
  uint32_t magic = 0x50414548u;  // "HEAP"
  std::unordered_set<void*> blocks;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<void*, zv::MemFamily> live;  // user pointer -> family
  // Handles are looked up here by address before a Heap is read, so the process heap has to be in
  // the set too.
  std::unordered_set<Heap*> heaps;
  // Lives inside the registry and was not allocated on its own, which is why HeapDestroy must
  // refuse it.
  Heap process;
};

Registry& Reg() {
  static Registry* r = [] {
    auto* x = new Registry;  // never destroyed: blocks may be freed late in exit
    x->heaps.insert(&x->process);
    return x;
  }();
  return *r;
}

const char* FamilyName(zv::MemFamily f) {
  switch (f) {
    case zv::MemFamily::Global: return "GlobalAlloc";
    case zv::MemFamily::Local: return "LocalAlloc";
    case zv::MemFamily::Heap: return "HeapAlloc";
    case zv::MemFamily::CoTask: return "CoTaskMemAlloc";
    case zv::MemFamily::Bstr: return "SysAllocString";
    default: return "no allocator (not a live block)";
  }
}

// The variable overrides the build type both ways: a value starting with 1 makes bad frees abort,
// and any other value, even an empty one, makes them just print. Without it, debug builds abort.
bool StrictFrees() {
  if (const char* e = std::getenv("ZV_STRICT_FREE")) return e[0] == '1';
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

// Reports a block handed to the wrong family (or not a block at all).
void ReportBadFree(const char* call, const void* p, zv::MemFamily actual) {
  // The pointer is printed and not followed, since it may point anywhere.
  std::fprintf(stderr, "zv memory: %s given %p, which was allocated by %s\n", call, p, FamilyName(actual));
  std::fflush(stderr);
  if (StrictFrees()) std::abort();
}

// Plain pointer arithmetic, so the result may be read only after user is known to be a live block.
BlockHeader* HeaderOf(void* user) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(user) - kHeader); }

// Allocates a block of the family with a header; null on overflow or no memory.
void* NewBlock(zv::MemFamily fam, size_t size, bool zero, uint64_t heap = 0, uint32_t tail = 0) {
  // Keeps kHeader + size from wrapping round to a small allocation. A size of 0 is allowed and
  // still gives a distinct pointer, because the header takes up space.
  if (size > SIZE_MAX - kHeader - 16) return nullptr;
  void* base = zero ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
  if (!base) return nullptr;
  auto* h = static_cast<BlockHeader*>(base);
  h->magic = kMagic;
  h->family = static_cast<uint32_t>(fam);
  h->size = size;
  h->heap = heap;
  h->locks = 0;
  h->tail = tail;
  void* user = static_cast<char*>(base) + kHeader;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.live[user] = fam;
  return user;
}

// Uses the pointer as a table key and never reads through it, so any value may be passed. A
// moveable handle is not a key and gives None.
zv::MemFamily LiveFamily(const void* user) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.live.find(const_cast<void*>(user));
  return it == r.live.end() ? zv::MemFamily::None : it->second;
}

// Checks that user is a live block of fam; reports it otherwise.
bool Check(const char* call, const void* user, zv::MemFamily fam) {
  // Null is not in the table either, so it would be reported as a bad block. Callers that accept
  // null deal with it first.
  zv::MemFamily actual = LiveFamily(user);
  if (actual == fam) return true;
  ReportBadFree(call, user, actual);
  return false;
}

void DropBlock(void* user) {
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // The entry goes before the memory is freed. In the other order, malloc could hand the same
    // address to another thread and this erase would remove the new block's entry.
    r.live.erase(user);
  }
  BlockHeader* h = HeaderOf(user);
  h->magic = 0;
  std::free(h);
}

// Resizes a live block; returns the new user pointer or null (block unchanged).
void* ResizeBlock(void* user, size_t size, bool zero) {
  if (size > SIZE_MAX - kHeader - 16) return nullptr;
  BlockHeader* h = HeaderOf(user);
  size_t old = static_cast<size_t>(h->size);
  Registry& r = Reg();
  // The lock is held across realloc, because the old address may be reused as soon as realloc has
  // released it, and its entry must be gone by then.
  std::lock_guard<std::mutex> g(r.lock);
  auto fam = r.live[user];
  // realloc carries the header along, so the family, heap, lock count and tail survive and just
  // the size is rewritten.
  void* base = std::realloc(h, kHeader + size);
  // The old block is still valid and still in the table.
  if (!base) return nullptr;
  r.live.erase(user);
  auto* nh = static_cast<BlockHeader*>(base);
  nh->size = size;
  void* nu = static_cast<char*>(base) + kHeader;
  // Clears only the part that was added: growing from 10 to 16 bytes clears bytes 10 to 15.
  if (zero && size > old) std::memset(static_cast<char*>(nu) + old, 0, size - old);
  r.live[nu] = fam;
  return nu;
}

// ---- Global and local memory -------------------------------------------------------

void* MoveableHandle(void* user) {
  // With a header at 0x1000 the block is at 0x1020 and its handle is 0x1010.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(user) - kMoveableOffset);
}

void* MemAlloc(zv::MemFamily fam, UINT flags, SIZE_T bytes) {
  void* user = NewBlock(fam, bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!user) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The flag in the header is what later identifies the handle as moveable. A fixed block is given
  // out by its address.
  if (flags & GMEM_MOVEABLE) {
    HeaderOf(user)->tail = kFlagMoveable;
    return MoveableHandle(user);
  }
  return user;
}

// The block behind a global/local handle (fixed: the address; moveable: tagged).
void* BlockOfHandle(const char* call, zv::MemFamily fam, void* hMem, bool* moveable) {
  if (!hMem) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A fixed block's handle is its address; a moveable one points into the
  // header. The address of a moveable block (from GlobalLock) is accepted for
  // its handle too.
  void* user = hMem;
  // The address itself is tried first. Only when it is not live is it taken as a possible handle,
  // and the block behind it must be in the table before its header is read.
  if (LiveFamily(hMem) == zv::MemFamily::None) {
    void* behind = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(hMem) + kMoveableOffset);
    zv::MemFamily f = LiveFamily(behind);
    // The family test comes before the flag test because a BSTR's tail is a byte length, whose
    // lowest bit may be set by chance.
    if ((f == zv::MemFamily::Global || f == zv::MemFamily::Local) && (HeaderOf(behind)->tail & kFlagMoveable))
      user = behind;
  }
  // user is now the block where one was found, so a local handle passed to a global call is
  // reported with its real family.
  if (!Check(call, user, fam)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *moveable = (HeaderOf(user)->tail & kFlagMoveable) != 0;
  return user;
}

// Returns the block's address. Fixed blocks keep no lock count and come back unchanged.
void* MemLock(const char* call, zv::MemFamily fam, void* hMem) {
  bool mv;
  void* user = BlockOfHandle(call, fam, hMem, &mv);
  if (!user) return nullptr;
  if (mv) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Stops at 255, the largest count GlobalFlags can report in its low byte.
    if (HeaderOf(user)->locks < 0xFF) ++HeaderOf(user)->locks;
  }
  return user;
}

// FALSE has two meanings that the last error tells apart. After two locks on a moveable block, the
// first unlock returns TRUE, the second FALSE with NO_ERROR (now unlocked), and a third FALSE with
// kErrorNotLocked.
BOOL MemUnlock(const char* call, zv::MemFamily fam, void* hMem) {
  bool mv;
  void* user = BlockOfHandle(call, fam, hMem, &mv);
  if (!user) return FALSE;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  BlockHeader* h = HeaderOf(user);
  if (!mv || h->locks == 0) {
    SetLastError(mv ? kErrorNotLocked : NO_ERROR);
    return FALSE;
  }
  --h->locks;
  if (h->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

// Follows the Windows convention: null means freed, and the handle itself comes back on failure. A
// null handle counts as freed. The lock count is not consulted.
void* MemFree(const char* call, zv::MemFamily fam, void* hMem) {
  if (!hMem) return nullptr;
  bool mv;
  void* user = BlockOfHandle(call, fam, hMem, &mv);
  if (!user) return hMem;
  DropBlock(user);
  return nullptr;
}

SIZE_T MemSize(const char* call, zv::MemFamily fam, void* hMem) {
  bool mv;
  void* user = BlockOfHandle(call, fam, hMem, &mv);
  if (!user) return 0;
  return static_cast<SIZE_T>(HeaderOf(user)->size);
}

void* MemReAlloc(const char* call, zv::MemFamily fam, void* hMem, SIZE_T bytes, UINT flags) {
  bool mv;
  void* user = BlockOfHandle(call, fam, hMem, &mv);
  if (!user) return nullptr;
  if (flags & GMEM_MODIFY) return hMem;  // only flags change; nothing to do here
  void* nu = ResizeBlock(user, bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!nu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The block may have moved, and a moveable handle is derived from its address, so the caller
  // must go on with the returned value. After a failure the old handle stays valid.
  return mv ? MoveableHandle(nu) : nu;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return MemAlloc(zv::MemFamily::Global, uFlags, dwBytes); }
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return MemReAlloc("GlobalReAlloc", zv::MemFamily::Global, hMem, dwBytes, uFlags);
}
LPVOID GlobalLock(HGLOBAL hMem) { return MemLock("GlobalLock", zv::MemFamily::Global, hMem); }
BOOL GlobalUnlock(HGLOBAL hMem) { return MemUnlock("GlobalUnlock", zv::MemFamily::Global, hMem); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return MemFree("GlobalFree", zv::MemFamily::Global, hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return MemSize("GlobalSize", zv::MemFamily::Global, hMem); }

// Takes the block's address, as GlobalLock returns it, and not a handle. A fixed block is its own
// handle.
HGLOBAL GlobalHandle(LPCVOID pMem) {
  if (LiveFamily(pMem) != zv::MemFamily::Global) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* user = const_cast<void*>(pMem);
  if (HeaderOf(user)->tail & kFlagMoveable) return MoveableHandle(user);
  return user;
}

UINT GlobalFlags(HGLOBAL hMem) {
  bool mv;
  void* user = BlockOfHandle("GlobalFlags", zv::MemFamily::Global, hMem, &mv);
  if (!user) return 0x8000;  // GMEM_INVALID_HANDLE
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  return HeaderOf(user)->locks & 0xFF;
}

// The shared helpers test GMEM_ flags here too, which works because Windows gives the LMEM_ flags
// for moveable and zeroed memory the same values.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return MemAlloc(zv::MemFamily::Local, uFlags, uBytes); }
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return MemReAlloc("LocalReAlloc", zv::MemFamily::Local, hMem, uBytes, uFlags);
}
LPVOID LocalLock(HLOCAL hMem) { return MemLock("LocalLock", zv::MemFamily::Local, hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return MemUnlock("LocalUnlock", zv::MemFamily::Local, hMem); }
HLOCAL LocalFree(HLOCAL hMem) { return MemFree("LocalFree", zv::MemFamily::Local, hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return MemSize("LocalSize", zv::MemFamily::Local, hMem); }

// ---- Heaps ----------------------------------------------------------------------------

namespace {
Heap* HeapOf(const char* call, HANDLE h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto* heap = static_cast<Heap*>(h);
  // Only the address is compared, so a stale or random handle is not read. Unlike a bad block, a
  // bad heap does not abort in strict mode.
  if (!r.heaps.count(heap)) {
    std::fprintf(stderr, "zv memory: %s given %p, which is not a heap\n", call, h);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap;
}

// Checks that p is a live heap block of heap.
bool CheckHeapBlock(const char* call, Heap* heap, const void* p) {
  // Tests the family first, then the owner: a block of heap A passed with heap B passes here and
  // fails the set lookup below. Check takes the lock itself, so it must run before the guard.
  if (!Check(call, p, zv::MemFamily::Heap)) return false;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!heap->blocks.count(const_cast<void*>(p))) {
    std::fprintf(stderr, "zv memory: %s given %p, a block of another heap\n", call, p);
    std::fflush(stderr);
    if (StrictFrees()) std::abort();
    return false;
  }
  return true;
}
}  // namespace

HANDLE GetProcessHeap() { return &Reg().process; }

// The options and sizes are ignored; the heap grows with malloc.
HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) {
  auto* h = new Heap;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.heaps.insert(h);
  return h;
}

BOOL HeapDestroy(HANDLE hHeap) {
  Heap* heap = HeapOf("HeapDestroy", hHeap);
  if (!heap) return FALSE;
  if (heap == &Reg().process) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unordered_set<void*> blocks;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Removing the heap first makes later lookups of its handle fail. Its blocks are swapped into
    // a local set because DropBlock takes the same lock and must run after it is released.
    r.heaps.erase(heap);
    blocks.swap(heap->blocks);
  }
  for (void* b : blocks) DropBlock(b);
  delete heap;
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heap* heap = HeapOf("HeapAlloc", hHeap);
  if (!heap) return nullptr;
  void* p = NewBlock(zv::MemFamily::Heap, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0,
                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(heap)));
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Taken only now because NewBlock locks the registry itself.
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  heap->blocks.insert(p);
  return p;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  Heap* heap = HeapOf("HeapReAlloc", hHeap);
  if (!heap) return nullptr;
  if (!lpMem || !CheckHeapBlock("HeapReAlloc", heap, lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Growing in place is refused, and shrinking changes just the recorded size. The limit then
  // follows the new size: after 100 bytes shrink to 60, a request for 80 fails.
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    if (dwBytes > HeaderOf(lpMem)->size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    HeaderOf(lpMem)->size = dwBytes;
    return lpMem;
  }
  void* nu = ResizeBlock(lpMem, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
  if (!nu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  // The set is keyed by address, so it must follow a moved block. Erasing before inserting also
  // works when the address has not changed.
  heap->blocks.erase(lpMem);
  heap->blocks.insert(nu);
  return nu;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  // Null succeeds before the heap handle is looked at.
  if (!lpMem) return TRUE;
  Heap* heap = HeapOf("HeapFree", hHeap);
  if (!heap) return FALSE;
  if (!CheckHeapBlock("HeapFree", heap, lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // The heap's set has to forget the block as well, or HeapDestroy would free it a second time.
    heap->blocks.erase(lpMem);
  }
  DropBlock(lpMem);
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heap* heap = HeapOf("HeapSize", hHeap);
  if (!heap || !lpMem || !CheckHeapBlock("HeapSize", heap, lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // 0 is a valid block size, so failure needs another value.
    return static_cast<SIZE_T>(-1);
  }
  return static_cast<SIZE_T>(HeaderOf(const_cast<void*>(lpMem))->size);
}

// ---- COM task memory -------------------------------------------------------------------

LPVOID CoTaskMemAlloc(SIZE_T cb) { return NewBlock(zv::MemFamily::CoTask, cb, false); }

// Null acts as an allocation and a size of 0 as a free, so a null result with cb 0 does not mean
// failure. When a resize fails, pv is still owned by the caller.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (!Check("CoTaskMemRealloc", pv, zv::MemFamily::CoTask)) return nullptr;
  if (cb == 0) {
    DropBlock(pv);
    return nullptr;
  }
  return ResizeBlock(pv, cb, false);
}

void CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  if (!Check("CoTaskMemFree", pv, zv::MemFamily::CoTask)) return;
  DropBlock(pv);
}

// ---- BSTR ----------------------------------------------------------------------------------

namespace {
// A BSTR of `bytes` bytes of text (copied from src when given) plus a WCHAR terminator.
BSTR NewBstr(const void* src, size_t bytes) {
  // Keeps the length within the 32-bit tail and leaves room for the three bytes added below.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  // The extra byte serves odd lengths: 3 bytes of text get 6, so the aligned WCHAR at offset 4 is
  // zero. Zeroed memory provides the terminator, and blank text when src is null.
  void* p = NewBlock(zv::MemFamily::Bstr, bytes + sizeof(WCHAR) + 1, true, 0, static_cast<uint32_t>(bytes));
  if (!p) return nullptr;
  if (src && bytes) std::memcpy(p, src, bytes);
  return static_cast<BSTR>(p);
}
}  // namespace

// Null stays null, while an empty string gives a real BSTR of length 0.
BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  size_t n = 0;
  while (psz[n]) ++n;
  return NewBstr(psz, n * sizeof(WCHAR));
}

// Copies exactly ui units, zeros included, without looking for a terminator. The limit keeps the
// doubled size below NewBstr's: 0x7FFFFFF0 units are 0xFFFFFFE0 bytes.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > 0x7FFFFFF0u) return nullptr;
  return NewBstr(strIn, static_cast<size_t>(ui) * sizeof(WCHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return NewBstr(psz, len); }

int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR n = SysAllocStringLen(psz, len);  // copies first: psz may point into *pbstr
  if (!n) return FALSE;
  // Freed only once the new string exists, so a failure leaves *pbstr as it was. A null old string
  // is ignored.
  SysFreeString(*pbstr);
  *pbstr = n;
  return TRUE;
}

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  size_t n = 0;
  if (psz)
    while (psz[n]) ++n;
  // Checked before the cast, which would otherwise cut a larger length to 32 bits.
  if (n > 0x7FFFFFF0u) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

void SysFreeString(BSTR bstrString) {
  if (!bstrString) return;
  if (!Check("SysFreeString", bstrString, zv::MemFamily::Bstr)) return;
  DropBlock(bstrString);
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  if (!Check("SysStringByteLen", bstr, zv::MemFamily::Bstr)) return 0;
  // Read from the header and not by scanning, so embedded zeros count.
  return HeaderOf(bstr)->tail;
}

// An odd last byte is dropped: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(WCHAR); }

namespace zv {
MemFamily FamilyOf(const void* p) { return LiveFamily(p); }

BSTR SysAllocU16(const std::u16string& s) {
  if (s.size() > 0x7FFFFFF0u) return nullptr;
  return NewBstr(s.data(), s.size() * sizeof(WCHAR));
}
}  // namespace zv
