// The image source (a record with a table of operations; the memory source is
// the only kind) and the buffered byte reader that the format readers use.
// The reader raises ImgFailure with a code; the library operation that was
// called catches it and returns the code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvimg {

struct ImageSource;

// Operations of one source kind, in slot order.
struct ImageSourceOps {
  int32_t (*read)(ImageSource* s, void* buf, int32_t itemSize, int32_t count);
  int32_t (*getByte)(ImageSource* s);
  int32_t (*write)(ImageSource* s, const void* buf, int32_t itemSize, int32_t count);
  int32_t (*putByte)(ImageSource* s, int32_t b);
  int32_t (*seek)(ImageSource* s, int32_t offset, int32_t whence);
  int32_t (*tell)(ImageSource* s);
};

constexpr uint32_t kSourceFilled = 0xAA;
constexpr uint32_t kSourceDone = 0x55;

struct ImageSource {
  int32_t kind = 0;               // index into the table of source operations
  uint64_t handle = 0;            // non-zero: the container check runs
  uint8_t* data = nullptr;
  int32_t size = 0;
  uint32_t state = 0;
  int32_t pos = 0;
  int32_t end = 0;
  const ImageSourceOps* ops = nullptr;  // null: the table entry of `kind`
};

// Fills s as a memory source over data[0, size).
void MakeMemorySource(ImageSource* s, const void* data, int32_t size);
// The operations of a source (its own table, or the one of its kind; null when
// the kind is unknown).
const ImageSourceOps* SourceOps(const ImageSource* s);
const ImageSourceOps& MemorySourceOps();

struct ImgFailure {
  int32_t code;
};
[[noreturn]] void ImgFail(int32_t code);

constexpr int kReaderNominal = 512;
constexpr int kReaderCapacity = 528;

class ByteReader {
 public:
  void Attach(ImageSource* src);
  ImageSource* source() const { return src_; }

  int GetByte() {
    if (next_ == end_) Refill();
    if (next_ == end_) ImgFail(4128);
    return *next_++;
  }
  // Moves the unread bytes to the front and asks the source for more; the
  // number of bytes the source gave. Fails with 4128 when the source gives more
  // than asked, or nothing while no byte was kept.
  int32_t Refill();
  void Read(void* out, int64_t n);
  void Skip(int64_t n);
  // Absolute (relative = false) or relative to the logical position.
  void Seek(int64_t offset, bool relative);
  int64_t Tell() const;
  int32_t Unread() const { return int32_t(end_ - next_); }
  // The entropy decoder's view of the buffer: the unread bytes, consuming n of
  // them, and a top-up that asks the source for more without failing at the
  // end of the data.
  const uint8_t* Next() const { return next_; }
  void Advance(int32_t n) { next_ += n; }
  void TopUp();

  uint32_t U16(bool bigEndian);
  uint32_t U32(bool bigEndian);

  // Bit accumulator for the entropy decoder.
  uint32_t bits = 0;
  int32_t bitCount = 0;
  bool endTolerant = false;
  bool atEnd = false;

 private:
  ImageSource* src_ = nullptr;
  uint8_t buf_[kReaderCapacity] = {};
  uint8_t* next_ = buf_;
  uint8_t* end_ = buf_;
};

}  // namespace zvimg
