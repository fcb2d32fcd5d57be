// The recording engine's entries whose pointer arguments point at data: each
// writes the data itself into its line, so that a trace shows the points,
// matrices, dash arrays, colours, screens and tone records a player sent.
#include <cstdio>
#include <string>

#include "tools/recengine/recording.h"

namespace recengine {

namespace {

// Turns the data behind pointer arguments into text, so that a log line shows values where the
// general recorder would write "ptr". Each entry builds its line from the small text helpers and
// passes it with its own ordinal to Finish, which appends a scripted status if there is one, logs
// the line and supplies the return value. DataEntry hands these functions out by ordinal, and the
// module's setup puts them in its table before anyone binds. The engine pointer is used only for
// the page report.
std::string Num(long long v) { return std::to_string(v); }

// Here count is in points, so 2 x count values are read: {1, 2, 3, 4} with count 2 gives " (1,2)
// (3,4)". A null pointer gives " null" whatever the count, and a zero count adds nothing. The
// leading space lets callers append the result directly.
template <class T>
std::string PointList(const T* p, uint32_t count) {
  if (!p) return " null";
  std::string s;
  for (uint32_t i = 0; i < count; ++i) s += " (" + Num(p[2 * i]) + "," + Num(p[2 * i + 1]) + ")";
  return s;
}

// Three groups in fixed order: the bounding box, the start point and the end point.
std::string ArcText(const ImmdArcSpec* a) {
  if (!a) return " null";
  return " (" + Num(a->left) + "," + Num(a->top) + "," + Num(a->right) + "," + Num(a->bottom) + ") (" +
         Num(a->startX) + "," + Num(a->startY) + ") (" + Num(a->endX) + "," + Num(a->endY) + ")";
}

// Six values are read without a count, so a matrix that is not null must hold all six.
ImmdStatus SetMatrix(const int32_t* m, ImmdEngine*) {
  std::string line = "IMMDSetMatrix";
  if (!m) line += " null";
  else
    for (int i = 0; i < 6; ++i) line += " " + Num(m[i]);
  return Finish(1400, line);
}

// The number given to Finish selects the scripted status, so it has to agree with the case in
// DataEntry that returns this function. The same holds for every entry here.
ImmdStatus LinesTo(const int32_t* p, uint32_t n, ImmdEngine*) {
  return Finish(1203, "IMMDLinesTo " + Num(n) + PointList(p, n));
}
ImmdStatus LinesTo16(const int16_t* p, uint32_t n, ImmdEngine*) {
  return Finish(1204, "IMMDLinesTo16 " + Num(n) + PointList(p, n));
}
// The count is taken as points, not curves, and is logged as it was passed.
ImmdStatus Bezier(const int32_t* p, uint32_t n, ImmdEngine*) {
  return Finish(1207, "IMMDGroupBezier3To " + Num(n) + PointList(p, n));
}
ImmdStatus Bezier16(const int16_t* p, uint32_t n, ImmdEngine*) {
  return Finish(1208, "IMMDGroupBezier3To16 " + Num(n) + PointList(p, n));
}
ImmdStatus ArcTo(const ImmdArcSpec* a, ImmdEngine*) { return Finish(1209, "IMMDArcTo" + ArcText(a)); }
ImmdStatus FanPath(const ImmdArcSpec* a, ImmdEngine*) { return Finish(1214, "IMMDFanPath" + ArcText(a)); }
ImmdStatus BowPath(const ImmdArcSpec* a, ImmdEngine*) { return Finish(1215, "IMMDBowPath" + ArcText(a)); }
ImmdStatus Ellipse(const int32_t* p, ImmdEngine*) {
  return Finish(1213, "IMMDEllipsePath" + (p ? " " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) + " " +
                                                   Num(p[3])
                                             : std::string(" null")));
}
ImmdStatus ScanLines(const int32_t* p, int32_t row, uint32_t n, ImmdEngine*) {
  return Finish(1216, "IMMDScanLines row=" + Num(row) + " " + Num(n) + PointList(p, n));
}
ImmdStatus ScanLines16(const int16_t* p, int32_t row, uint32_t n, ImmdEngine*) {
  return Finish(1217, "IMMDScanLines16 row=" + Num(row) + " " + Num(n) + PointList(p, n));
}
// The count and offset are logged even when the array is null or empty, so a call that clears the
// dashes still shows its arguments.
ImmdStatus SetLineDash(const int32_t* v, uint32_t n, uint32_t offset, ImmdEngine*) {
  std::string line = "IMMDSetLineDash " + Num(n) + " offset=" + Num(offset);
  if (!v) line += " null";
  else
    for (uint32_t i = 0; i < n; ++i) line += " " + Num(v[i]);
  return Finish(1301, line);
}
ImmdStatus SetColor(const uint32_t* c, int16_t flag, ImmdEngine*) {
  std::string line = "IMMDSetColor";
  if (!c) {
    line += " null";
  } else {
    // Reads the first word byte by byte in memory order, lowest byte first on a little-endian
    // machine: 0x00332211 is logged as 17,34,51. The fourth byte is left out.
    const auto* b = reinterpret_cast<const uint8_t*>(c);
    line += " " + Num(b[0]) + "," + Num(b[1]) + "," + Num(b[2]);
  }
  return Finish(1305, line + " " + Num(flag));
}
ImmdStatus SetScreen(const ImmdImageRecord* s, int16_t opaque, ImmdEngine*) {
  std::string line = "IMMDSetScreen";
  if (!s) {
    line += " null";
  } else {
    line += " " + Num(s->width) + "x" + Num(s->height) + "/" + Num(s->rowBytes) + " f" + Num(s->format);
    // The screen's bytes in hexadecimal, one group a row.
    const auto* bits = static_cast<const uint8_t*>(s->data);
    // Missing data or a row size of zero or less leaves just the dimensions in the line. Otherwise
    // rows are joined by dots: two rows of two bytes might read 80ff.0180.
    for (int32_t y = 0; bits && y < s->height && s->rowBytes > 0; ++y) {
      line += y ? "." : " ";
      for (int32_t x = 0; x < s->rowBytes; ++x) {
        char hex[3];
        // The offset is computed in size_t so that a large screen does not overflow 32-bit
        // arithmetic.
        std::snprintf(hex, sizeof hex, "%02x", bits[size_t(y) * size_t(s->rowBytes) + size_t(x)]);
        line += hex;
      }
    }
  }
  return Finish(1306, line + " opaque=" + Num(opaque));
}
// The record is read as eight 32-bit words whatever its type, so the caller must supply at least
// 32 readable bytes.
ImmdStatus SetColorCorrection(const void* r, ImmdEngine*) {
  std::string line = "IMMDSetColorCorrection";
  if (!r) line += " null";
  else
    for (int i = 0; i < 8; ++i) line += " " + Num(static_cast<const uint32_t*>(r)[i]);
  return Finish(1313, line);
}
// Reports the page the engine was made for.
ImmdStatus GetPageInfo(ImmdPageInfo* info, ImmdEngine* e) {
  ImmdStatus s = Finish(1105, std::string("IMMDGetPageInfo ") + (info ? "ptr" : "null"));
  // A scripted failure leaves the caller's record untouched.
  if (s == 0 && info && e) {
    // Rounds the width up to a multiple of 8, so 65 becomes 72. The band count rounds up too: 100
    // rows give 163 / 64 = 2 bands.
    info->rowBytes = uint16_t((e->width + 7) & ~7);
    info->bandCount = uint16_t((e->height + 63) / 64);
    info->pageWidth = uint16_t(e->width);
    info->pageHeight = uint16_t(e->height);
    info->reverseRowPad = info->reverseColumnPad = 0;
  }
  return s;
}

// Brings functions of different signatures to the table's one pointer type; whoever binds the
// entry must cast it back to the exact signature.
template <class F>
void* Entry(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

// Null means there is no special entry, and the setup then keeps the one it already has. It asks
// here last, so a case added for an ordinal such as 1101 would displace the handler chosen there.
// An entry written above takes effect only once it has a case here.
void* DataEntry(uint32_t ordinal) {
  switch (ordinal) {
    case 1105: return Entry(&GetPageInfo);
    case 1203: return Entry(&LinesTo);
    case 1204: return Entry(&LinesTo16);
    case 1207: return Entry(&Bezier);
    case 1208: return Entry(&Bezier16);
    case 1209: return Entry(&ArcTo);
    case 1213: return Entry(&Ellipse);
    case 1214: return Entry(&FanPath);
    case 1215: return Entry(&BowPath);
    case 1216: return Entry(&ScanLines);
    case 1217: return Entry(&ScanLines16);
    case 1301: return Entry(&SetLineDash);
    case 1305: return Entry(&SetColor);
    case 1306: return Entry(&SetScreen);
    case 1313: return Entry(&SetColorCorrection);
    case 1400: return Entry(&SetMatrix);
    default: return nullptr;
  }
}

}  // namespace recengine
