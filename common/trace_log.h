// The shared trace log of the driver's modules: the line format and the
// appending writer that the UI library's trace and the graphics module's trace
// both use. Whether tracing is on is the caller's business (each reads its own
// switch); these only format and append.
//
// trace.log lies in the common application data folder under
// "\ZAVRO\PRINTER\trace.log". A line is
//   "%-40s ,%02d::%02d::%02d.%03d,%04d,%04d\r\n"
// (message padded to 40 characters, UTC time with milliseconds, process id,
// thread id), at most 255 characters.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

// Room for one formatted line and its terminator.
inline constexpr size_t kTraceLineSize = 256;
// The log never grows without bound: when it has reached this many bytes it
// is renamed to "trace.log.old" (replacing an older one) and a new log begins.
inline constexpr DWORD kTraceLogLimit = 8u * 1024u * 1024u;
inline constexpr WCHAR kTraceLogTail[] = u"\\ZAVRO\\PRINTER\\trace.log";
inline constexpr WCHAR kTraceLogOldTail[] = u"\\ZAVRO\\PRINTER\\trace.log.old";

// Formats message (ANSI, not null) as one trace line stamped with the current
// UTC time and the calling process and thread; a line that would be longer is
// cut to 255 characters. Returns the line's length.
size_t FormatTraceLine(const char* message, char (&line)[kTraceLineSize]);

// Appends line, then raw (either may be null), to trace.log: opened for each
// call with share-read access, created when missing (owner and group read and
// write, other accounts nothing), closed again. The folders are not created.
// Every failure silently drops what was to be written.
void AppendTraceLog(const char* line, const char* raw);
