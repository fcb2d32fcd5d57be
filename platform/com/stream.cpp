// IStream over a global memory block.
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/com/com.h"

// Reaches the block under a stream of this kind, also one made by another
// module's copy of this code.
struct IZvHGlobalBlock : IUnknown {
  // Lends the handle: no lock comes with it, and a later resize may put another handle in its
  // place.
  virtual HGLOBAL STDMETHODCALLTYPE ZvBlock() = 0;

 protected:
  // Protected and not virtual, so an object cannot be deleted through this interface; it goes by
  // its last Release.
  ~IZvHGlobalBlock() = default;
};
// Modules recognise each other's streams by this value, so it has to stay fixed, and so does the
// order of the interface's methods.
inline constexpr IID IID_IZvHGlobalBlock = {0x5A56C0A1, 0x6D2B, 0x4E07, {0x9A, 0x31, 0x0C, 0x8E, 0x55, 0x12, 0x7B, 0x4D}};
ZV_DECLARE_INTERFACE(IZvHGlobalBlock, IUnknown, IID_IZvHGlobalBlock);

namespace {

// Bound of both size and position. With pos_ held to 32 bits, adding a 32-bit byte count in Write
// cannot wrap a ULONGLONG.
constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

// The block and the size that every clone of a stream shares.
struct SharedBlock {
  // Guards block and size, and also the pos_ of each stream on this block. It is not recursive: a
  // method that holds it must not call another that takes it.
  std::mutex lock;
  HGLOBAL block = nullptr;
  ULONGLONG size = 0;
  // Stays false until CreateStreamOnHGlobal has accepted the handle, so a refused block is left to
  // its caller.
  bool deleteOnRelease = false;
  // Runs when the last stream sharing the block drops its shared_ptr, so a clone may outlive the
  // stream it was made from.
  ~SharedBlock() {
    if (deleteOnRelease && block) GlobalFree(block);
  }

  // Lock held. Resizes the block exactly; new bytes are zero.
  HRESULT Resize(ULONGLONG newSize) {
    // Refused before anything is touched: block and size stay as they were.
    if (newSize > kMaxStreamSize) return STG_E_MEDIUMFULL;
    if (newSize == size) return S_OK;
    HGLOBAL nb = GlobalReAlloc(block, static_cast<SIZE_T>(newSize), GMEM_MOVEABLE | GMEM_ZEROINIT);
    // A failed reallocation leaves the old block valid, and it is still the one recorded here.
    if (!nb) return STG_E_MEDIUMFULL;
    block = nb;
    if (newSize > size) {
      auto* p = static_cast<uint8_t*>(GlobalLock(block));
      if (p) {
        // Also fills the hole left by writing past the end: with size 10, position 20 and 5 bytes
        // to write, bytes 10 to 24 become zero here and Write then fills 20 to 24.
        std::memset(p + size, 0, static_cast<size_t>(newSize - size));
        GlobalUnlock(block);
      }
    }
    size = newSize;
    return S_OK;
  }
};

class HGlobalStream : public zv::ComObject<IStream, IZvHGlobalBlock> {
 public:
  HGlobalStream(std::shared_ptr<SharedBlock> shared, ULONGLONG pos) : shared_(std::move(shared)), pos_(pos) {}

  HGLOBAL STDMETHODCALLTYPE ZvBlock() override {
    std::lock_guard<std::mutex> lk(shared_->lock);
    return shared_->block;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lk(shared_->lock);
    // The position can lie past the end, after a Seek or after another clone shrank the block.
    // Size 10 and position 12 must give 0 here, as the unsigned difference would wrap.
    ULONGLONG avail = pos_ < shared_->size ? shared_->size - pos_ : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, avail));
    if (n) {
      auto* p = static_cast<const uint8_t*>(GlobalLock(shared_->block));
      if (!p) return E_FAIL;
      std::memcpy(pv, p + pos_, n);
      GlobalUnlock(shared_->block);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;  // a short read is not an error
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    // Returns before the resize, so an empty write does not lengthen the stream even when the
    // position is past its end.
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lk(shared_->lock);
    ULONGLONG end = pos_ + cb;
    if (end > shared_->size) {
      HRESULT hr = shared_->Resize(end);
      if (FAILED(hr)) return hr;
    }
    auto* p = static_cast<uint8_t*>(GlobalLock(shared_->block));
    if (!p) return E_FAIL;
    std::memcpy(p + pos_, pv, cb);
    GlobalUnlock(shared_->block);
    // Moved after the copy, so a write that fails leaves the position where it was.
    pos_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    std::lock_guard<std::mutex> lk(shared_->lock);
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(pos_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(shared_->size);
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // Both operands are within +-2^63 / 2^32: compute without overflow.
    LONGLONG target;
    // base is at most 0xFFFFFFFF but the move can be any 64-bit value, so the sum can overflow.
    // With size 10, a move of -3 from the end gives 7; a move of -11 gives -1 and is refused. The
    // sign is tested before the cast, which would turn -1 into a huge number.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0 ||
        static_cast<ULONGLONG>(target) > kMaxStreamSize)
      return STG_E_INVALIDFUNCTION;  // the position stays as it was
    pos_ = static_cast<ULONGLONG>(target);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override {
    std::lock_guard<std::mutex> lk(shared_->lock);
    // pos_ is not adjusted, even when the new end falls before it; Read then finds nothing and
    // Write grows the block again.
    return shared_->Resize(newSize.QuadPart);
  }

  // Copies through Read and dest->Write, taking no lock of its own. The lock is free again before
  // the destination is called, so dest may be a clone on the same block.
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!dest) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    uint8_t buf[4096];
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG got = 0;
      hr = Read(buf, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buf)), &got);
      // Reaching the end ends the copy with S_OK, so a cb larger than the rest of the stream just
      // copies that rest.
      if (FAILED(hr) || got == 0) break;
      read += got;
      left -= got;
      ULONG put = 0;
      hr = dest->Write(buf, got, &put);
      written += put;
      if (FAILED(hr)) break;
      // The destination took less without reporting an error. The source position has already
      // moved by got, so the two totals differ.
      if (put < got) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // Write puts its bytes straight into the block, so there is nothing left to commit, and Revert
  // undoes nothing.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    if (flag != STATFLAG_DEFAULT && flag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    std::memset(st, 0, sizeof *st);
    st->pwcsName = nullptr;  // a memory stream has no name
    st->type = STGTY_STREAM;
    std::lock_guard<std::mutex> lk(shared_->lock);
    st->cbSize.QuadPart = shared_->size;
    st->grfMode = STGM_READWRITE;
    return S_OK;
  }

  // The clone starts at this stream's position and then moves on its own, while bytes and size
  // stay common to both.
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    ULONGLONG pos;
    {
      std::lock_guard<std::mutex> lk(shared_->lock);
      pos = pos_;
    }
    auto* c = new (std::nothrow) HGlobalStream(shared_, pos);
    if (!c) return E_OUTOFMEMORY;
    *out = c;
    return S_OK;
  }

 private:
  std::shared_ptr<SharedBlock> shared_;
  ULONGLONG pos_;  // guarded by shared_->lock
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto shared = std::make_shared<SharedBlock>();
  if (hGlobal) {
    if (GlobalFlags(hGlobal) == 0x8000) return E_INVALIDARG;  // not a global block
    SIZE_T size = GlobalSize(hGlobal);
    if (size > kMaxStreamSize) return E_INVALIDARG;
    shared->block = hGlobal;
    shared->size = size;
  } else {
    // An empty movable block still has a handle, which the first Write can grow through Resize.
    shared->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!shared->block) return E_OUTOFMEMORY;
  }
  shared->deleteOnRelease = fDeleteOnRelease != FALSE;
  auto* s = new (std::nothrow) HGlobalStream(shared, 0);
  if (!s) {
    if (!hGlobal) shared->deleteOnRelease = true;  // our own block goes with it
    return E_OUTOFMEMORY;
  }
  *ppstm = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  if (!pstm) return E_INVALIDARG;
  IZvHGlobalBlock* b = nullptr;
  // A stream of another kind does not know this interface and is reported as a bad argument. The
  // reference gained here is dropped once the handle is read.
  if (FAILED(pstm->QueryInterface(IID_IZvHGlobalBlock, reinterpret_cast<void**>(&b)))) return E_INVALIDARG;
  *phglobal = b->ZvBlock();
  b->Release();
  return S_OK;
}
