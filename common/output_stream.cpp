// The buffered output stream and its sinks.
#include "common/output_stream.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/files.h"
#include "platform/spool/spool.h"

namespace {

// Collects formatted or raw output in one buffer and passes it to the selected sink when space
// runs out, on a flush or at close. The formatting helpers build small blocks and send them
// through the ordinary write path, which alone decides between buffering and direct output.
// Buffered and direct bytes both reach the sink through one checked step that repeats after
// partial writes. That step clears the open flag on failure, and this test then refuses later
// writes and flushes, so only closing remains.
bool Valid(const OutputStream* s) { return s && (s->flags & kOutputStreamOpen) && s->buffer; }

void Stop(OutputStream* s) { s->flags &= ~kOutputStreamOpen; }

// One sink write whose report is believable: success with at least one byte
// and no more than asked. Anything else stops the stream (a sink that takes
// nothing would make the loops spin for ever).
bool SinkStep(OutputStream* s, const BYTE* bytes, DWORD length, DWORD* taken) {
  DWORD written = 0;
  if (!OutputStreamSinkWrite(s, bytes, length, &written) || written == 0 || written > length) {
    Stop(s);
    return false;
  }
  *taken = written;
  return true;
}

// Writes a block of bytes at once (digits of a number and the like).
bool WriteBlock(OutputStream* s, const char* bytes, DWORD length) {
  return OutputStreamWrite(s, bytes, length) != 0;
}

// Decimal digits of a magnitude with an optional sign, as one block.
bool WriteNumber(OutputStream* s, uint64_t magnitude, bool negative) {
  // A 64-bit magnitude has at most 20 digits, so 24 bytes also hold the sign. Digits are filled
  // from the end: -42 leaves at = 21 and a block of 3 bytes.
  char digits[24];
  int at = static_cast<int>(sizeof digits);
  // The body runs at least once so that zero yields "0".
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[--at] = '-';
  return WriteBlock(s, digits + at, static_cast<DWORD>(sizeof digits - at));
}

// The fixed-point value in thousandths: at most two decimals, no leading zero
// before the point and no trailing zero after it.
bool WriteThousandths(OutputStream* s, int32_t v) {
  // Widening before the negation matters for the smallest 32-bit value, whose magnitude does not
  // fit in int32_t.
  uint64_t m = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
  uint64_t whole = m / 1000;
  // Rounds half up on the magnitude: 1005 gives (5 + 5) / 10 = 1, hence "1.01". For 1995 the
  // result is 100, which carries into the whole part and prints "2".
  uint64_t hundredths = (m % 1000 + 5) / 10;
  if (hundredths == 100) {
    ++whole;
    hundredths = 0;
  }
  // Tested before the sign is written, so -4 prints "0" and not "-0".
  if (whole == 0 && hundredths == 0) return WriteBlock(s, "0", 1);  // 0, and values that round to it
  char text[32];
  int n = 0;
  if (v < 0) text[n++] = '-';
  if (whole != 0) {
    char digits[24];
    int at = static_cast<int>(sizeof digits);
    while (whole != 0) {
      digits[--at] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    }
    std::memcpy(text + n, digits + at, sizeof digits - at);
    n += static_cast<int>(sizeof digits - at);
  }
  if (hundredths != 0) {
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + hundredths / 10);
    // The tens digit is written even when zero, the last one only when nonzero: 5 hundredths give
    // ".05", 50 give ".5".
    if (hundredths % 10 != 0) text[n++] = static_cast<char>('0' + hundredths % 10);
  }
  return WriteBlock(s, text, static_cast<DWORD>(n));
}

}  // namespace

WORD OutputStreamCreate(const OutputStreamOptions* options, OutputStream** stream) {
  if (!options || !stream) return kOutputStreamFailed;
  *stream = nullptr;
  // Zeroed memory leaves callbackUser null, so a callback given in the options stays unused until
  // the owner sets that field.
  auto* s = static_cast<OutputStream*>(std::calloc(1, sizeof(OutputStream)));
  if (!s) return kOutputStreamNoMemory;
  s->buffer = static_cast<BYTE*>(std::calloc(1, kOutputStreamCapacity));
  if (!s->buffer) {
    std::free(s);
    return kOutputStreamNoMemory;
  }
  s->sink = options->sink;
  s->callback = options->callback;
  s->outputLock = options->outputLock;
  s->capacity = kOutputStreamCapacity;
  s->fill = 0;
  // Bit 0 of the options becomes bit 31 of the stream's own flags, where bit 0 means open.
  s->flags = (options->flags & 1) ? (kOutputStreamOpen | kOutputStreamFileSink) : kOutputStreamOpen;
  *stream = s;
  return kOutputStreamOk;
}

int OutputStreamSinkWrite(OutputStream* s, const void* bytes, DWORD length, DWORD* written) {
  if (!s) return 0;
  DWORD done = 0;
  BOOL ok = FALSE;
  // A set user value takes precedence over the file flag, and without a callback the write fails
  // instead of falling through to another sink.
  if (s->callbackUser != nullptr) {
    if (!s->callback) return 0;
    ok = s->callback(s->callbackUser, const_cast<void*>(bytes), length, &done);
  } else if (s->flags & kOutputStreamFileSink) {
    ok = WriteFile(s->sink, bytes, length, &done, nullptr);
  } else if (!s->outputLock) {
    return 0;
  } else if (s->outputLock->printing == 0) {
    // Reporting the full length makes discarded output count as written, so the callers' loops
    // finish normally.
    done = length;
    ok = TRUE;
  } else {
    OutputLock* lock = s->outputLock;
    EnterCriticalSection(&lock->lock);
    // The handle is picked inside the critical section, so the choice and the write happen under
    // one hold of the lock.
    HANDLE target = (lock->secondJobPrinter && lock->useSecondJob) ? lock->secondJobPrinter : s->sink;
    ok = WritePrinter(target, const_cast<void*>(bytes), length, &done);
    LeaveCriticalSection(&lock->lock);
  }
  if (written) *written = done;
  return ok ? 1 : 0;
}

int OutputStreamFlush(OutputStream* s) {
  if (!Valid(s)) return 0;
  DWORD position = 0;
  // Repeats for partial writes: with 1000 bytes waiting and 600 taken, position becomes 600 and
  // fill 400. After a failure the rest is not moved to the front, since the stream is already
  // stopped.
  while (s->fill > 0) {
    DWORD taken = 0;
    if (!SinkStep(s, s->buffer + position, s->fill, &taken)) return 0;
    s->fill -= taken;
    position += taken;
  }
  return 1;
}

int OutputStreamWrite(OutputStream* s, const void* bytes, DWORD length) {
  if (!Valid(s)) return 0;
  if (length == 0) return 1;
  if (!bytes) return 0;
  // The 64-bit sum cannot wrap for a huge length. The strict comparison means a block that would
  // exactly fill the buffer flushes first: 40,000 waiting plus 960 new bytes leaves only the 960
  // buffered.
  if (static_cast<uint64_t>(s->fill) + length < s->capacity) {
    std::memcpy(s->buffer + s->fill, bytes, length);
    s->fill += length;
    return 1;
  }
  // Older bytes must leave before a large block goes directly to the sink, or the output order
  // would change.
  if (!OutputStreamFlush(s)) {
    Stop(s);
    return 0;
  }
  if (length < s->capacity) {
    std::memcpy(s->buffer, bytes, length);
    s->fill = length;
    return 1;
  }
  const BYTE* p = static_cast<const BYTE*>(bytes);
  DWORD left = length;
  while (left > 0) {
    DWORD taken = 0;
    if (!SinkStep(s, p, left, &taken)) return 0;
    p += taken;
    left -= taken;
  }
  return 1;
}

int OutputStreamWriteString(OutputStream* s, const char* text) {
  if (!Valid(s) || !text) return 0;
  return OutputStreamWrite(s, text, static_cast<DWORD>(std::strlen(text)));
}

int OutputStreamWriteByte(OutputStream* s, BYTE byte) {
  if (!Valid(s)) return 0;
  // Single bytes may fill the buffer completely; the flush then comes with the next byte, before
  // the store could run past the end.
  if (s->fill >= s->capacity && !OutputStreamFlush(s)) {
    Stop(s);
    return 0;
  }
  s->buffer[s->fill++] = byte;
  return 1;
}

int OutputStreamPrintf(OutputStream* s, const char* format, ...) {
  if (!Valid(s)) return 0;
  if (!format) return 1;
  va_list ap;
  va_start(ap, format);
  bool ok = true;
  // Stops at the first failed piece; pieces before it stay buffered or sent.
  for (const char* f = format; *f && ok; ++f) {
    if (*f != '%') {
      ok = OutputStreamWriteByte(s, static_cast<BYTE>(*f)) != 0;
      continue;
    }
    char c = *++f;
    if (c == '\0') break;  // a "%" ending the format writes nothing
    switch (c) {
      case '%':
        ok = OutputStreamWriteByte(s, '%') != 0;
        break;
      case 'c':
        ok = OutputStreamWriteByte(s, static_cast<BYTE>(va_arg(ap, int))) != 0;
        break;
      case 'd': {
        // Keeps the low 16 bits only, so an argument of 65535 prints as -1.
        int16_t v = static_cast<int16_t>(va_arg(ap, int));
        ok = WriteNumber(s, static_cast<uint64_t>(v < 0 ? -static_cast<int32_t>(v) : v), v < 0);
        break;
      }
      case 'l': {
        int32_t v = static_cast<int32_t>(va_arg(ap, int));
        int64_t w = v;
        ok = WriteNumber(s, static_cast<uint64_t>(w < 0 ? -w : w), w < 0);
        break;
      }
      case 'u':
        // Looking one byte ahead is within the string, at worst its terminator. An "l" right after
        // "%u" is always taken as part of the conversion, never as text.
        if (f[1] == 'l') {
          ++f;
          ok = WriteNumber(s, static_cast<uint32_t>(va_arg(ap, unsigned)), false);
        } else {
          ok = WriteNumber(s, static_cast<uint16_t>(va_arg(ap, unsigned)), false);
        }
        break;
      case 's': {
        const char* text = va_arg(ap, const char*);
        // The argument is consumed even when null, which keeps later conversions aligned with
        // theirs.
        if (text) ok = OutputStreamWriteString(s, text) != 0;
        break;
      }
      case 'T':
        ok = WriteThousandths(s, static_cast<int32_t>(va_arg(ap, int)));
        break;
      default:
        break;  // not a conversion: dropped with its "%"
    }
  }
  va_end(ap);
  return ok ? 1 : 0;
}

WORD OutputStreamClose(OutputStream* s) {
  if (!s) return kOutputStreamFailed;
  WORD rc = kOutputStreamFailed;
  // A stream stopped earlier skips the flush and reports failure, but its memory is still freed
  // below. The sink handle and the lock record are left to their owners, and the stream pointer is
  // invalid afterwards.
  if ((s->flags & kOutputStreamOpen) && s->buffer && OutputStreamFlush(s)) rc = kOutputStreamOk;
  std::free(s->buffer);
  std::free(s);
  return rc;
}
