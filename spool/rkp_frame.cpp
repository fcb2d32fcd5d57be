/*
 * Writes the job-language lines that stand before and after a job's page data. SplWriteJobFrame is
 * the entry: at the start it runs WriteRkpJobStart and then WriteRkpJobInfo, at the end
 * WriteRkpJobEnd, and it writes nothing for jobs that RkpNoFrame excludes. Variable text goes
 * through WriteRkpValue, which escapes it and carries a running counter from item to item, so that
 * an item that does not fit opens a new JI line. The start functions depend on their order,
 * because each may leave its last line open for the next step to end. Two further functions build
 * comment data outside the job frame.
 */
#include "spool/rkp_frame.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/job_settings.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;

namespace {

constexpr char kEnter[] = "\x1b\x01";
constexpr char kPrefix[] = "@RKP ";
// A full counter of 256 therefore means 255 characters, the most that CheckRkpLine accepts.
constexpr int kLineLimit = 256;  // counter = line length + 1

void Put(OutputStream* s, const char* text) { OutputStreamWriteString(s, text); }

// The leading LF ends the line in progress. The counter restarts at 8 because "@RKP JI" has 7
// characters.
void NewJiLine(OutputStream* s, int* counter) {
  Put(s, "\n@RKP JI");
  *counter = 8;
}

// A fixed item (its text already formatted) on the current JI line, on a new
// one when it does not fit.
void WriteFixedItem(OutputStream* s, const std::string& text, int* counter) {
  if (*counter + static_cast<int>(text.size()) > kLineLimit) NewJiLine(s, counter);
  OutputStreamWrite(s, text.data(), static_cast<DWORD>(text.size()));
  *counter += static_cast<int>(text.size());
}

// Keeps the last n bytes and pads short text with blanks on the right, so the result has exactly n
// bytes: "PC1" with n = 16 becomes PC1 and 13 blanks.
std::string Tail(const std::string& s, size_t n) {
  std::string t = s.size() > n ? s.substr(s.size() - n) : s;
  t.resize(n, ' ');
  return t;
}

// Stops at a zero unit, at maxChars or at the end of the record, whichever comes first, so a short
// record gives shorter or empty text.
std::string U16Text(std::span<const uint8_t> rec, size_t off, size_t maxChars) {
  std::u16string w;
  for (size_t i = 0; i < maxChars && off + 2 * i + 1 < rec.size(); ++i) {
    char16_t c = static_cast<char16_t>(le::get16(rec.data(), off + 2 * i));
    if (!c) break;
    w.push_back(c);
  }
  return zv::U16ToMb(w);
}

}  // namespace

// Joins folder and name with one backslash after trimming trailing separators. The result is empty
// when the name is missing or the path exceeds 259 bytes, and WriteRkpFileInfo then writes
// nothing.
std::string RkpFileInfoPath(std::span<const uint8_t> header) {
  std::string folder = U16Text(header, jsr::kSaveToFileFolder, 259);
  const std::string name = U16Text(header, 4120, 259);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (name.empty()) return {};
  std::string path = folder.empty() ? name : folder + "\\" + name;
  return path.size() > 259 ? std::string() : path;
}

// Asked at both the start and the end of a job, so the header must give the same answer both times
// or a job would get only half its frame.
bool RkpNoFrame(std::span<const uint8_t> header) {
  jsr::View v(header);
  if (v.U16(jsr::kFormJob) == 2) return true;
  return v.U16(jsr::kNoHeaderWord) == 0 && (v.U32(jsr::kSaveToFile) & 1) && v.U16(jsr::kSaveToFileKind) == 2;
}

// Replaces the quote, which would end the value early, and the percent sign, which introduces the
// replacement: a"b% becomes a%22b%25. Control bytes turn into blanks. Reading stops at a NUL or
// after 256 bytes, and the output stays within 255.
std::string RkpEscape(std::string_view value) {
  std::string out;
  const size_t n = std::min<size_t>(value.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(value[i]);
    if (c == 0 || out.size() >= 255) break;
    if (c == '"' || c == '%') {
      // A replacement takes three bytes and is written whole or not at all; the text ends at the
      // first one that does not fit.
      if (out.size() >= 252) break;
      out += c == '"' ? "%22" : "%25";
    } else if (c < 32) {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The format must hold exactly one %s, whose two characters are taken off the length. With the
// counter at 8, " USER=\"%s\"" (10 characters) and the value ann add 3 + 10 - 2 and give 19. An
// empty value still writes its item.
void WriteRkpValue(OutputStream* s, std::string_view value, const char* format, int* counter, bool customNoBlank) {
  std::string esc = RkpEscape(value);
  const int fmtLen = static_cast<int>(std::strlen(format));
  *counter += static_cast<int>(esc.size()) + fmtLen - 2;
  if (*counter > kLineLimit) {
    Put(s, "\n@RKP JI");
    *counter = static_cast<int>(esc.size()) + fmtLen + 6;
    if (*counter > kLineLimit) {
      *counter = kLineLimit;
      // Room for the value on a fresh line: a format of 10 characters leaves 240 bytes, and 7 + 8
      // + 240 makes 255. The counter stays at the limit even if less is kept below, so the next
      // item opens a new line.
      size_t keep = static_cast<size_t>(std::max(0, kLineLimit - fmtLen - 6));
      if (esc.size() > keep) {
        // Never leave half of a %22 or %25 behind.
        size_t pct = esc.rfind('%', keep ? keep - 1 : 0);
        // With keep at 240, a percent sign at 238 or 239 would lose part of its three bytes, so
        // the cut moves back to it; one at 237 just fits.
        if (keep && pct != std::string::npos && pct + 3 > keep && pct < keep) keep = pct;
        esc.resize(keep);
      }
    }
  }
  // A lead byte without its trail byte at the end is dropped.
  for (size_t i = 0; i < esc.size();) {
    // The scan runs from the front because a trail byte can have the same value as a lead byte. A
    // lone lead byte left at the end would pair with the character written after the value.
    if (IsDBCSLeadByte(static_cast<BYTE>(esc[i]))) {
      if (i + 1 >= esc.size()) {
        esc.resize(i);
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  OutputStreamPrintf(s, format, esc.c_str());
  // Looks at the caller's value, not the shortened text. After a final backslash the next item
  // starts on a new JI line; if none follows, a bare "@RKP JI" remains, which CheckRkpLine
  // accepts.
  if (!customNoBlank && !value.empty()) {
    const size_t len = strnlen(value.data(), value.size());
    if (len && value[len - 1] == '\\') NewJiLine(s, counter);
  }
}

// Joins fixed-width fields so that they can be found by position: 1 + 16 + 16 + 28 + 10 + 17 + 5 =
// 93 bytes for a job id below 2^31. The remainders keep the date and time fields at their widths.
std::string BuildSubmissionId(const RkpFrame& f) {
  std::string id = "0";
  id += Tail(f.machineName, 16);
  id += Tail(f.userName, 16);
  id += Tail(f.documentName, 28);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%010d", static_cast<int>(f.jobId));
  id += buf;
  const SYSTEMTIME& t = f.localSubmitted;
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", t.wYear % 10000, t.wMonth % 100, t.wDay % 100,
                t.wHour % 100, t.wMinute % 100, t.wSecond % 100, t.wMilliseconds % 1000);
  id += buf;
  const int bias = f.biasMinutes;
  const int a = std::abs(bias);
  // The sign is the reverse of the bias: -330 minutes gives +0530, 300 gives -0500, and 0 gives
  // -0000.
  std::snprintf(buf, sizeof buf, bias < 0 ? "+%02d%02d" : "-%02d%02d", (a / 60) % 100, a % 60);
  id += buf;
  return id;
}

// Leaves the SJ line without its LF; the first write of WriteRkpJobInfo supplies it, so that call
// must follow directly.
void WriteRkpJobStart(const RkpFrame& f) {
  OutputStream* s = f.stream;
  OutputStreamWrite(s, kEnter, 2);
  Put(s, kPrefix);
  Put(s, "\n");
  Put(s, kPrefix);
  Put(s, "SJ");
  OutputStreamPrintf(s, " ID=\"%ul\"", f.jobId);
}

// Adds the items only if the path in the header names the job's own save file, compared without
// regard to case. Any failed test or read leaves both items out and the job goes on.
void WriteRkpFileInfo(const RkpFrame& f, int* counter) {
  jsr::View v(f.header);
  if (v.U16(jsr::kLanguageId) == 1041) return;
  if (f.ownSaveFile.empty()) return;
  const std::string path = RkpFileInfoPath(f.header);
  if (path.empty() || strcasecmp(path.c_str(), f.ownSaveFile.c_str()) != 0) return;
  std::ifstream in(zv::MapPath(std::string_view(path)), std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  uint8_t lenBytes[4];
  if (size < 4 || !in.read(reinterpret_cast<char*>(lenBytes), 4)) return;
  const uint32_t len = le::get32(lenBytes, 0);
  // The length counts its own four bytes, so 20 means 16 bytes of text. The limits are tested
  // before the buffer is sized from it; the text then ends at its first NUL.
  if (len < 4 || len > 960 || len > static_cast<uint64_t>(size)) return;
  std::string text(len - 4, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return;
  text.resize(strnlen(text.data(), text.size()));
  WriteRkpValue(f.stream, text, " FILE=\"%s\"", counter);
  WriteFixedItem(f.stream, " PREVIEW=\"2\"", counter);
}

void WriteRkpJobInfo(const RkpFrame& f) {
  OutputStream* s = f.stream;
  jsr::View h(f.header);
  char buf[128];
  // Step 3: the job id and the submission id.
  Put(s, "\n@RKP JI");
  std::snprintf(buf, sizeof buf, " ID=\"%u\"", f.jobId);
  Put(s, buf);
  int counter = 8 + static_cast<int>(std::strlen(buf));
  // Continues the line just opened, so the counter already includes the ID item.
  if (f.caps5390 & kCapSubmission) WriteRkpValue(s, BuildSubmissionId(f), " SUBMISSION=\"%s\"", &counter);
  // Step 4: date, printer, file.
  Put(s, "\n@RKP JI");
  counter = 8;
  const SYSTEMTIME& t = f.localSubmitted;
  // A month of 0 marks a submission time that was not set, and the date is then left out.
  if (t.wMonth != 0) {
    std::snprintf(buf, sizeof buf, " DATE=\"%u/%02u/%02u %02u:%02u:%02u\"", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    Put(s, buf);
    counter += static_cast<int>(std::strlen(buf));
  }
  if (!f.printerName.empty()) WriteRkpValue(s, f.printerName, " PRINTER=\"%s\"", &counter);
  if (h.U16(jsr::kNoHeaderWord) == 0 && (h.U32(jsr::kSaveToFile) & 1) && h.U16(jsr::kSaveToFileKind) == 3)
    WriteRkpFileInfo(f, &counter);
  Put(s, "\n");
  // Step 5: user, machine, OS, document, driver, priority, comment.
  if (!f.userName.empty() || !f.machineName.empty() || !f.osText.empty() || !f.documentName.empty() ||
      !f.driverName.empty() || !f.comment.empty() || f.priority != 0) {
    // With this capability a blank separates the value from its closing quote; it is part of the
    // format and so is counted.
    const bool blank = f.caps5386 & kCapBlankAfterValue;
    Put(s, "@RKP JI");
    counter = 8;
    // Once one of the fields tested above is set, the text items are all written, empty ones
    // included; only the priority is left out when 0.
    WriteRkpValue(s, f.userName, blank ? " USER=\"%s \"" : " USER=\"%s\"", &counter);
    WriteRkpValue(s, f.machineName, blank ? " MACHINE=\"%s \"" : " MACHINE=\"%s\"", &counter);
    WriteRkpValue(s, f.osText, " OS=\"%s\"", &counter);
    WriteRkpValue(s, f.documentName, blank ? " DOCUMENT=\"%s \"" : " DOCUMENT=\"%s\"", &counter);
    WriteRkpValue(s, f.driverName, " DRIVER=\"%s\"", &counter);
    if (f.priority != 0) {
      const int add = 10 + static_cast<int>(std::strlen(" PRIORITY=\"%ul\"")) - 3;
      if (counter + add > kLineLimit) NewJiLine(s, &counter);
      OutputStreamPrintf(s, " PRIORITY=\"%ul\"", f.priority);
      counter += add;
    }
    // Without the added blank, the new line after a final backslash is suppressed here; this is
    // the last item and its line is ended next anyway.
    WriteRkpValue(s, f.comment, blank ? " CUSTOM=\"%s \"" : " CUSTOM=\"%s\"", &counter, !blank);
    Put(s, "\n");
  }
  // Step 6: the storage line.
  if (f.flags & kRkpStorageLine) {
    int pending = 0, keep = 0;
    // An unlisted mode keeps both values at 0. Mode 3 is also the one that sends the password
    // below.
    switch (f.storageMode) {
      case 0: pending = 0, keep = 1; break;
      case 1: pending = 2, keep = 1; break;
      case 2: pending = 1, keep = 2; break;
      case 3: pending = 1, keep = 0; break;
      default: break;
    }
    std::string line = "@RKP JI";
    std::snprintf(buf, sizeof buf, " PENDING=\"%d\" KEEPJOB=\"%d\"", pending, keep);
    line += buf;
    if (f.caps5386 & kCapPreviewItem) {
      std::snprintf(buf, sizeof buf, " PREVIEW=\"%d\"", (f.flags & kRkpPreview) ? 1 : 0);
      line += buf;
    }
    Put(s, line.c_str());
    counter = static_cast<int>(line.size()) + 1;
    if (f.storageMode == 3)
      WriteRkpValue(s, std::string_view(f.password, strnlen(f.password, sizeof f.password)), " PASSWORD=\"%s\"",
                    &counter);
    WriteRkpValue(s, std::string_view(f.userId, strnlen(f.userId, sizeof f.userId)), " AUID=\"%s\"", &counter);
    WriteRkpValue(s, std::string_view(f.jobName, strnlen(f.jobName, sizeof f.jobName)), " TITLE=\"%s\"", &counter);
    Put(s, "\n");
  }
  // Step 7: manual-duplex control.
  if ((f.caps5390 & kCapJobControlLine) && (h.U16(jsr::kLayoutFlags) & jsr::kLayoutDuplex) &&
      (h.U32(jsr::kJobOptions2760) & (1u << 9)))
    OutputStreamPrintf(s, "@RKP JOBCONTROL MANUALDUPLEX=\"%ul\"\n", f.turnValue);
  // Step 8: the print-setting comments.
  for (const SplCommentNode& c : f.comments) {
    // Each node must supply 18 values. The line needs no counter: 20 characters plus 18 items of
    // at most 10, such as " OR=-32768", make 200.
    const int16_t* v = c.values;
    OutputStreamPrintf(s,
                       "@RKP CO PRINTSETTING OR=%d PS=%d PL=%d PW=%d CP=%d CR=%d DU=%d CL=%d TF=%d TA=%d TP=%d "
                       "RE=%d ZR=%d ZZ=%d ZP=%d ZF=%d MT=%d PG=%d\n",
                       v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                       v[15], v[16], v[17]);
  }
}

// The end line has to stand between two enter lines, and ReadRkpCapture reports it if either is
// missing. The page count is left out when 0.
void WriteRkpJobEnd(const RkpFrame& f) {
  OutputStream* s = f.stream;
  if (f.totalPages != 0) OutputStreamPrintf(s, "@RKP JI PAGES=\"%ul\"\n", f.totalPages);
  OutputStreamWrite(s, kEnter, 2);
  Put(s, "@RKP \n@RKP EJ \n");
  OutputStreamWrite(s, kEnter, 2);
  Put(s, "@RKP \n");
}

void SplWriteJobFrame(const RkpFrame& f, bool start) {
  if (!f.stream || RkpNoFrame(f.header)) return;
  if (start) {
    WriteRkpJobStart(f);
    WriteRkpJobInfo(f);
  } else {
    WriteRkpJobEnd(f);
  }
}

// The head is copied as 15 bytes, without its NUL. The 0xFF filling holds no LF, so the whole
// block reads as a single line ended by its last byte.
std::vector<uint8_t> WsdCommentFiller() {
  std::vector<uint8_t> b(65536, 0xFF);
  static const char head[] = "\x1b\x01@RKP COMMENT ";
  std::memcpy(b.data(), head, 15);
  b.back() = '\n';
  return b;
}

// Sends an enter line and a comment line straight to the printer handle, not through an
// OutputStream. Lengths come from strlen, so no piece may contain a NUL byte.
void WriteRkpDummyComment(HANDLE printer) {
  static const char* const pieces[] = {kEnter, kPrefix, "\n", kPrefix, "CO ", "dummy", "\n"};
  for (const char* p : pieces) {
    DWORD written = 0;
    WritePrinter(printer, const_cast<char*>(p), static_cast<DWORD>(std::strlen(p)), &written);
  }
}

}  // namespace zv::spl
