/*
 * Supplies image bytes in two layers: a memory source that moves a position through a caller's
 * block, and a buffered reader on top that parses bytes, integers and jumps. The reader pulls up
 * to 512 bytes at a time through the source's operation table, so the source position normally
 * runs ahead of the logical one by the unread bytes. The source reports trouble by return values,
 * and the reader turns most of these into a thrown ImgFailure. Attach must come before any read.
 */
#include "ui/jpeg/imgsource.h"

#include <cstring>

namespace zvimg {
namespace {

int32_t MemRead(ImageSource* s, void* buf, int32_t itemSize, int32_t count) {
  if (itemSize <= 0 || count <= 0) return 0;
  int64_t n = int64_t(itemSize) * count;
  // Only whole items are copied: with 8 bytes left, a request for 4 items of 3 bytes gives 2 items
  // and moves 6 bytes. The 64-bit product keeps large requests from overflowing.
  if (s->pos + n >= s->end) {
    count = s->pos < s->end ? int32_t((s->end - s->pos) / itemSize) : 0;
    n = int64_t(itemSize) * count;
  }
  if (n > 0) std::memcpy(buf, s->data + s->pos, size_t(n));
  s->pos += int32_t(n);
  s->state = kSourceDone;
  return count;
}

int32_t MemGetByte(ImageSource* s) {
  s->state = kSourceDone;
  if (s->pos >= s->end) return -1;
  return s->data[s->pos++];
}

int32_t MemWrite(ImageSource* s, const void* buf, int32_t itemSize, int32_t count) {
  if (itemSize <= 0 || count <= 0) return 0;
  int64_t n = int64_t(itemSize) * count;
  if (s->pos + n >= s->end) {
    count = s->pos < s->end ? int32_t((s->end - s->pos) / itemSize) : 0;
    n = int64_t(itemSize) * count;
  }
  // Writes go straight into the block given to MakeMemorySource, which can never grow.
  if (n > 0) std::memcpy(s->data + s->pos, buf, size_t(n));
  s->pos += int32_t(n);
  s->state = kSourceDone;
  return count;
}

int32_t MemPutByte(ImageSource* s, int32_t b) {
  s->state = kSourceDone;
  if (s->pos >= s->end) return -1;
  s->data[s->pos++] = uint8_t(b);
  return b & 0xFF;
}

int32_t MemSeek(ImageSource* s, int32_t offset, int32_t whence) {
  s->state = kSourceDone;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(s->pos) + offset; break;
    case 2:
      // From the end, the offset counts backwards: with end 10, an offset of 3 gives position 7.
      if (offset < s->end) {
        s->pos = s->end - offset;
        return 0;
      }
      s->pos = 0;
      return -1;
    default: return -1;
  }
  if (target < 0) {
    s->pos = 0;
    return -1;
  }
  // The end itself is no valid target here: with 10 bytes, seeking to 10 fails and leaves the
  // position at 9.
  if (target >= s->end) {
    s->pos = s->end > 0 ? s->end - 1 : 0;
    return -1;
  }
  s->pos = int32_t(target);
  return 0;
}

int32_t MemTell(ImageSource* s) { return s->pos; }

const ImageSourceOps kMemoryOps{MemRead, MemGetByte, MemWrite, MemPutByte, MemSeek, MemTell};
const ImageSourceOps* const kSourceTable[] = {&kMemoryOps};

}  // namespace

void MakeMemorySource(ImageSource* s, const void* data, int32_t size) {
  *s = ImageSource{};
  s->kind = 0;
  // The block is not copied, so it must outlive the source.
  s->data = static_cast<uint8_t*>(const_cast<void*>(data));
  s->size = size;
  s->pos = 0;
  s->end = size;
  s->state = kSourceFilled;
}

const ImageSourceOps& MemorySourceOps() { return kMemoryOps; }

const ImageSourceOps* SourceOps(const ImageSource* s) {
  if (s->ops) return s->ops;
  if (s->kind < 0 || size_t(s->kind) >= sizeof(kSourceTable) / sizeof(kSourceTable[0])) return nullptr;
  return kSourceTable[s->kind];
}

void ImgFail(int32_t code) { throw ImgFailure{code}; }

void ByteReader::Attach(ImageSource* src) {
  src_ = src;
  next_ = end_ = buf_;
  bits = 0;
  bitCount = 0;
  atEnd = false;
}

int32_t ByteReader::Refill() {
  const ImageSourceOps* ops = SourceOps(src_);
  if (!ops) ImgFail(4128);
  const int32_t kept = int32_t(end_ - next_);
  if (kept > 0 && next_ != buf_) std::memmove(buf_, next_, size_t(kept));
  next_ = buf_;
  end_ = buf_ + kept;
  // Room is limited by the bytes kept: 20 unread bytes leave 508 to ask for, while 16 or fewer
  // allow the full 512. Pointers taken earlier from Next() no longer match, as the bytes have
  // moved.
  const int32_t ask = kReaderCapacity - kept < kReaderNominal ? kReaderCapacity - kept : kReaderNominal;
  const int32_t got = ask > 0 ? ops->read(src_, end_, 1, ask) : 0;
  if (got > ask || got < 0 || (got == 0 && kept == 0)) {
    atEnd = true;
    ImgFail(4128);
  }
  end_ += got;
  return got;
}

void ByteReader::TopUp() {
  const ImageSourceOps* ops = SourceOps(src_);
  if (!ops) return;
  const int32_t kept = int32_t(end_ - next_);
  if (kept > 0 && next_ != buf_) std::memmove(buf_, next_, size_t(kept));
  next_ = buf_;
  end_ = buf_ + kept;
  const int32_t ask = kReaderCapacity - kept < kReaderNominal ? kReaderCapacity - kept : kReaderNominal;
  const int32_t got = ask > 0 ? ops->read(src_, end_, 1, ask) : 0;
  // A source with nothing more to give leaves just the kept bytes, without a throw.
  if (got > 0 && got <= ask) end_ += got;
}

void ByteReader::Read(void* out, int64_t n) {
  auto* o = static_cast<uint8_t*>(out);
  while (n > 0) {
    if (next_ == end_) Refill();
    int64_t take = end_ - next_;
    if (take > n) take = n;
    std::memcpy(o, next_, size_t(take));
    o += take;
    next_ += take;
    n -= take;
  }
}

void ByteReader::Skip(int64_t n) {
  if (n <= 0) return;
  // A jump inside the buffer keeps the bit accumulator, whereas the seek below clears it.
  if (n <= end_ - next_) {
    next_ += n;
    return;
  }
  Seek(n, true);
}

int64_t ByteReader::Tell() const {
  const ImageSourceOps* ops = SourceOps(src_);
  // After a first fill of 512 bytes with 100 consumed, this gives 512 - 412 = 100.
  return int64_t(ops ? ops->tell(src_) : 0) - (end_ - next_);
}

void ByteReader::Seek(int64_t offset, bool relative) {
  atEnd = false;
  const ImageSourceOps* ops = SourceOps(src_);
  if (!ops) ImgFail(4129);
  // Must be computed before the buffer is emptied, because Tell() subtracts the unread bytes.
  int64_t target = relative ? Tell() + offset : offset;
  bits = 0;
  bitCount = 0;
  next_ = end_ = buf_;
  // Nothing can be read at or behind the end of the data.
  if (target >= src_->end) ImgFail(4128);
  if (target < 0 || target > INT32_MAX || ops->seek(src_, int32_t(target), 0) != 0) ImgFail(4129);
  const int32_t got = ops->read(src_, buf_, 1, kReaderNominal);
  if (got < 1 || got > kReaderNominal) ImgFail(4128);
  end_ = buf_ + got;
}

uint32_t ByteReader::U16(bool be) {
  // Separate declarators fix the order of the two reads; inside one expression it would be
  // unspecified.
  uint32_t a = GetByte(), b = GetByte();
  return be ? (a << 8 | b) : (b << 8 | a);
}

uint32_t ByteReader::U32(bool be) {
  uint32_t a = U16(be), b = U16(be);
  return be ? (a << 16 | b) : (b << 16 | a);
}

}  // namespace zvimg
