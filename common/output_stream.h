// The buffered output stream through which the driver modules write job data:
// bytes are collected in a 40,960-byte buffer and handed to one of three
// sinks, chosen anew for every sink write:
//   1. a write callback, while its user value is set;
//   2. WriteFile on the sink handle, while flag bit 31 is set;
//   3. WritePrinter on the sink handle (or the job's second printer job) under
//      the job's OutputLock; with the lock's printing word 0 bytes are accepted
//      and dropped. Without an OutputLock the spooler sink fails.
// The stream is a plain record with free functions, used by one thread at a
// time. The first failing sink write clears the open flag; from then on every
// write, flush and printf gives 0 without touching the sink.
#pragma once

#include "platform/base/types.h"
#include "platform/sync/sync.h"

constexpr DWORD kOutputStreamCapacity = 40960;
constexpr DWORD kOutputStreamOpen = 0x1u;
constexpr DWORD kOutputStreamFileSink = 0x80000000u;

constexpr WORD kOutputStreamOk = 1;
constexpr WORD kOutputStreamNoMemory = 0xFFFB;
constexpr WORD kOutputStreamFailed = 0xFFFF;

// Write callback: (user value, bytes, length, out bytes written) -> nonzero on
// success. The spooler hook's DrvSplWritePrinter has this shape.
using OutputStreamCallback = BOOL (*)(HANDLE user, LPVOID bytes, DWORD length, LPDWORD written);

// The job's lock record for the spooler sink, created and owned by the
// spooler hook; the stream only reads it.
struct OutputLock {
  CRITICAL_SECTION lock;     // serialises the spooler calls of the job's threads
  DWORD printing;            // nonzero: write to the spooler; zero: discard
  DWORD useSecondJob;        // nonzero while the hook has a printer job of its own
  HANDLE secondJobPrinter;   // that job's printer handle, or null
};

struct OutputStream {
  HANDLE sink;                     // printer handle (WritePrinter) or file handle (WriteFile)
  DWORD capacity;                  // always kOutputStreamCapacity
  DWORD fill;                      // bytes waiting in the buffer
  BYTE* buffer;                    // the buffer, capacity bytes
  DWORD flags;                     // kOutputStreamOpen | kOutputStreamFileSink
  OutputStreamCallback callback;   // used while callbackUser is not null
  HANDLE callbackUser;             // the owner may set it once it has the context
  OutputLock* outputLock;          // for the spooler sink; may be null
};

// Creation options; bit 0 of flags: the sink handle is a file handle.
struct OutputStreamOptions {
  DWORD flags;
  HANDLE sink;
  OutputStreamCallback callback;
  OutputLock* outputLock;
};

// Makes an open stream: 1 with *stream set, kOutputStreamNoMemory when memory
// fails (nothing stays allocated), kOutputStreamFailed for a null argument.
WORD OutputStreamCreate(const OutputStreamOptions* options, OutputStream** stream);
// Appends a block: 1, or 0 for an invalid stream or a failed sink write.
// Blocks of the capacity or more go straight to the sink after one flush.
int OutputStreamWrite(OutputStream* stream, const void* bytes, DWORD length);
// Appends a zero-terminated string without its terminator (0 for a null text).
int OutputStreamWriteString(OutputStream* stream, const char* text);
int OutputStreamWriteByte(OutputStream* stream, BYTE byte);
// Formatted write with the stream's own conversions, each taking one
// int-sized argument unless stated:
//   %% a percent sign; %c the low byte; %d the low 16 bits, signed; %l 32-bit
//   signed; %u the low 16 bits, unsigned; %ul 32-bit unsigned; %s a
//   zero-terminated string (const char*, null writes nothing); %T a signed
//   32-bit value in thousandths as a fixed-point decimal with at most two
//   decimals and no leading or trailing zero (1500 -> 1.5, 500 -> .5,
//   1005 -> 1.01, 2000 -> 2, 0 and values that round to zero -> 0).
//   "%" followed by any other byte writes nothing and takes no argument.
// Returns 1, or 0 when the stream was invalid at the start or a write failed
// on the way.
int OutputStreamPrintf(OutputStream* stream, const char* format, ...);
// Writes everything buffered: 1 when the buffer is empty afterwards.
int OutputStreamFlush(OutputStream* stream);
// Flushes an open stream and frees it (in every case but a null stream): 1
// when it was open and the flush succeeded, else kOutputStreamFailed.
WORD OutputStreamClose(OutputStream* stream);
// One sink write (used by write and flush). A sink that reports success
// without taking a byte counts as failed.
int OutputStreamSinkWrite(OutputStream* stream, const void* bytes, DWORD length, DWORD* written);
