#include "output/replay/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "output/image/dib.h"
#include "output/player/job_record.h"
#include "platform/base/proc_cast.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/reader.h"
#include "render/spoolstream/records.h"

namespace zv::replay {
namespace {

namespace ss = zv::spoolstream;

std::string Hex(size_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%zx", v);
  return b;
}

// Slot numbers of the context table.
enum : unsigned {
  kEndDoc = 1,
  kAbortDoc = 2,
  kStartPage = 3,
  kEndPage = 4,
  kNextBand = 5,
  kResetDevice = 23,
};

using StartPageFn = int32_t (*)(uint8_t*, uint32_t*);
using NextBandFn = int32_t (*)(uint8_t*, int32_t*, int32_t);
using ResetFn = int32_t (*)(uint8_t*, uint8_t*);
using GlyphFn = int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*);
using Image16Fn = int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*, const int16_t*);
using Image32Fn = int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*, const int32_t*);

enum : unsigned { kGlyph32 = 11, kImage16 = 14, kImage32 = 15 };
enum : unsigned {
  kPathBegin = 6,
  kPathEnd = 7,
  kPathSegments = 13,
  kSetOrigin = 16,
  kClipRect = 17,
  kSetPen = 18,
  kSetBrush = 19,
  kSetTextColour = 20,
  kSetMix = 21,
};
using RecordFn = int32_t (*)(uint8_t*, const uint8_t*);
using SegmentsFn = int32_t (*)(uint8_t*, const uint8_t*, const uint8_t*);
using OriginFn = int32_t (*)(uint8_t*, const int32_t*);

// The players' polygon list (counts first, then the points), alternate rule.
constexpr uint16_t kPolygonList = 0x4016;
// Player pen style bits the stream's pen flags map onto.
constexpr uint16_t kStyleDeviceUnits = 0x0010;  // lengths are taken as they stand
constexpr uint16_t kStyleAlternate = 8;
constexpr uint16_t kStyleStartGap = 0x8000;
constexpr uint32_t kPenGapColour = 0xFFFFFF;

// The engine's image cache: 500 slots of glyphs up to 248 x 248 pixels.
constexpr uint32_t kCacheSlots = 500;
constexpr int32_t kCacheMaxSide = 248;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class Session {
 public:
  Session(PlayerStarter& starter, const ReplayOptions& o, ReplayReport& r) : starter_(starter), o_(o), r_(r) {}
  ~Session() {
    if (started_) Call(kAbortDoc);
  }

  bool Settings(const ss::SpoolRecord& rec, const ss::SettingsBody& body) {
    if (body.record.size() != 7420) return Fail(rec, "bad settings record");
    if (rec.kind == ss::RecJobSettings) {
      if (started_) return Fail(rec, "a second job settings record");
      Build(record_, body);
      if (!starter_.Start(record_.data(), &table_)) return Fail(rec, "the player did not start");
      started_ = true;
      return true;
    }
    // A settings change between pages: a new record with the same tail, the
    // player moves over, and the old record's slot is cleared here.
    if (!started_) return Fail(rec, "settings change before the job start");
    std::vector<uint8_t> next;
    Build(next, body);
    std::memcpy(next.data() + 7420, record_.data() + 7420, zvout::kJobRecordSize - 7420);
    auto reset = zv::ProcCast<ResetFn>(table_.slots[kResetDevice]);
    if (!reset || reset(next.data(), record_.data()) == 0) return Fail(rec, "settings change refused");
    for (size_t slot : {zvout::kTailSlotF, zvout::kTailSlotW, zvout::kTailSlotPreview})
      zvout::TailPut<void*>(record_.data(), slot, nullptr);
    record_.swap(next);
    return true;
  }

  bool PageStart(const ss::SpoolRecord& rec) {
    if (!started_) return Fail(rec, "page before the job start");
    // The player starts every page with its default attributes.
    inPath_ = subPathOpen_ = clipPathEnded_ = false;
    lastPen_.clear();
    lastBrush_.clear();
    lastText_.clear();
    lastMix_.clear();
    zvout::TailPut<uint32_t>(record_.data(), zvout::kTailPageFlags, rec.flags);
    if (!o_.previewDir.empty()) {
      char name[64];
      std::snprintf(name, sizeof name, "/page%03u.bmp", r_.pages + 1);
      const std::string path = o_.previewDir + name;
      if (path.size() >= 260) return Fail(rec, "preview folder name too long");
      std::memset(record_.data() + zvout::kTailPreviewFile, 0, 260);
      std::memcpy(record_.data() + zvout::kTailPreviewFile, path.data(), path.size());
    }
    uint32_t info[2] = {};
    auto start = zv::ProcCast<StartPageFn>(table_.slots[kStartPage]);
    if (!start || start(record_.data(), info) == 0) return Fail(rec, "page start refused");
    pageOpen_ = true;
    return true;
  }

  bool PageEnd(const ss::SpoolRecord& rec) {
    if (!pageOpen_) return Fail(rec, "page end without a page");
    if (o_.zvoutm) {
      auto next = zv::ProcCast<NextBandFn>(table_.slots[kNextBand]);
      int32_t window[4] = {};
      // n = 0 steps a whole page length, which always reaches the page end.
      if (!next || next(record_.data(), window, 0) == 0) return Fail(rec, "band step refused");
    }
    if (Call(kEndPage) == 0) return Fail(rec, "page end refused");
    pageOpen_ = false;
    ++r_.pages;
    return true;
  }

  bool PassThrough(const ss::SpoolRecord& rec, const ss::PassThroughBody& body) {
    if (!o_.out) return Fail(rec, "no output stream");
    if (!body.raw.empty() && !OutputStreamWrite(o_.out, body.raw.data(), DWORD(body.raw.size())))
      return Fail(rec, "output stream write failed");
    return true;
  }

  // 0x23 / 0x24: kept bitmaps map onto the cache slots (id as the cache
  // word when it fits a slot and the cache's size limit), references to
  // uncached ids resend the kept bits uncached. Every glyph goes to the 32-bit
  // slot with a 32-bit glyph object.
  bool Glyph(const ss::SpoolRecord& rec, const ss::MonoBitmapBody& b) {
    if (!pageOpen_) return Fail(rec, "glyph outside a page");
    std::vector<uint8_t> object;
    uint16_t word = 0;
    if (b.bodyLength > 0) {
      // The player reads the rows by the sizes: they must hold them.
      const uint64_t rowBytes = (static_cast<uint64_t>(b.width > 0 ? b.width : 0) + 7) / 8;
      if (b.width <= 0 || b.height <= 0 || b.dataSize > b.rows.size() ||
          rowBytes * static_cast<uint64_t>(b.height) > b.dataSize)
        return Fail(rec, "bitmap sizes do not fit its rows");
      object.assign(16 + b.rows.size(), 0);
      Put32(object, 4, b.dataSize);
      Put32(object, 8, static_cast<uint32_t>(b.width));
      Put32(object, 12, static_cast<uint32_t>(b.height));
      std::copy(b.rows.begin(), b.rows.end(), object.begin() + 16);
      if (b.objectId != 0) {
        const bool cacheable = b.objectId <= kCacheSlots && b.width <= kCacheMaxSide && b.height <= kCacheMaxSide;
        kept_[b.objectId] = object;
        cached_[b.objectId] = cacheable;
        if (cacheable) word = b.objectId;
      }
    } else {
      const auto id = static_cast<uint32_t>(b.ReferencedId());
      auto it = kept_.find(id);
      if (it == kept_.end()) return Fail(rec, "reference to bitmap " + std::to_string(id) + ", never kept");
      if (cached_[id]) {
        object.assign(it->second.begin(), it->second.begin() + 16);  // the position is all a reference needs
        word = static_cast<uint16_t>(0x8000 | id);
      } else {
        object = it->second;
      }
    }
    object[0] = static_cast<uint8_t>(word);
    object[1] = static_cast<uint8_t>(word >> 8);
    std::vector<uint8_t> position(16, 0);
    Put32(position, 8, static_cast<uint32_t>(b.pos.x));
    Put32(position, 12, static_cast<uint32_t>(b.pos.y));
    auto glyph = zv::ProcCast<GlyphFn>(table_.slots[kGlyph32]);
    if (!glyph || glyph(record_.data(), position.data(), object.data()) == 0) return Fail(rec, "glyph refused");
    return true;
  }

  // 0x41 / 0x42: the record's head, source rectangle and image part are the
  // player's head, rectangle and bitmap. Formats and compressions that the
  // players do not take are reported.
  bool Image(const ss::SpoolRecord& rec, const ss::ImageBody& b) {
    if (!pageOpen_) return Fail(rec, "image outside a page");
    if (b.hasMask) {
      NotReplayed(rec, "image with a mask part");
      return true;
    }
    const size_t head = b.wide ? 20 : 12;
    const uint8_t* bitmap = nullptr;
    const void* rect = nullptr;
    if (b.hasSource) {
      const ss::ImagePart& part = b.sourcePart;
      const bool rle = (part.format == 2 && part.compression == 1) || (part.format == 1 && part.compression == 2);
      rect = rec.bytes.data() + head;
      if (part.format == 4 || part.format == 7 || (part.compression != 0 && !rle)) {
        // Formats the players do not take, and the image library's
        // compression methods: decoded here and handed over as a bitmap of
        // the players' own formats.
        std::string why;
        if (!ConvertedBitmap(part, &converted_, &why)) return Fail(rec, "image part not decoded: " + why);
        bitmap = converted_.data();
      } else {
        bitmap = rec.bytes.data() + head + (b.wide ? 16 : 8) + 4;
        // The player reads the bitmap by its head: it must lie inside the part.
        zv::out::DibView view;
        const size_t available = std::min<size_t>(part.partLength, rec.bytes.size() - (bitmap - rec.bytes.data()));
        if (!zv::out::ReadDib(bitmap, available, view)) return Fail(rec, "image part does not hold its bitmap");
      }
    }
    int32_t done = 0;
    if (b.wide) {
      auto image = zv::ProcCast<Image32Fn>(table_.slots[kImage32]);
      done = image ? image(record_.data(), rec.bytes.data(), bitmap, static_cast<const int32_t*>(rect)) : 0;
    } else {
      auto image = zv::ProcCast<Image16Fn>(table_.slots[kImage16]);
      done = image ? image(record_.data(), rec.bytes.data(), bitmap, static_cast<const int16_t*>(rect)) : 0;
    }
    if (done == 0) return Fail(rec, "image refused");
    return true;
  }

  // A decoded image part as a bitmap of the players (24-byte head, palette,
  // rows top down): 8-bit grey rows as format 3, indexed rows with their
  // palette as formats 0, 1 and 2, anything else as format 5 (blue, green,
  // red).
  static bool ConvertedBitmap(const ss::ImagePart& part, std::vector<uint8_t>* out, std::string* why) {
    ss::DecodedImage img;
    if (!ss::DecodeImagePart(part, &img, why)) return false;
    uint16_t format = 5;
    size_t stride = (size_t(img.width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> palette;
    if (img.bitsPerPixel == 8 && img.grey) {
      format = 3;
      stride = img.stride;
    } else if (img.bitsPerPixel <= 8 && !img.palette.empty()) {
      format = img.bitsPerPixel == 1 ? 0 : img.bitsPerPixel == 4 ? 1 : 2;
      stride = img.stride;
      const size_t entries = std::min<size_t>(img.palette.size(), size_t(1) << img.bitsPerPixel);
      for (size_t i = 0; i < entries; ++i) {
        const uint32_t c = img.palette[i];
        palette.insert(palette.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
      }
    }
    const uint64_t data = uint64_t(stride) * uint64_t(img.height);
    if (data > (uint64_t(1) << 31)) {
      *why = "decoded image too large";
      return false;
    }
    out->assign(24 + palette.size() + size_t(data), 0);
    uint8_t* h = out->data();
    auto put16 = [&](size_t at, uint16_t v) { h[at] = uint8_t(v), h[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) h[at + k] = uint8_t(v >> (8 * k));
    };
    put16(0, format);
    put16(2, 0);
    put32(4, uint32_t(img.width));
    put32(8, uint32_t(img.height));
    put32(12, uint32_t(stride));
    put32(16, uint32_t(palette.size()));
    put32(20, uint32_t(data));
    std::copy(palette.begin(), palette.end(), h + 24);
    uint8_t* rows = h + 24 + palette.size();
    if (format != 5) {
      std::copy(img.rows.begin(), img.rows.begin() + long(std::min<uint64_t>(data, img.rows.size())), rows);
      return true;
    }
    for (int32_t y = 0; y < img.height; ++y)
      for (int32_t x = 0; x < img.width; ++x) {
        const uint32_t c = ss::DecodedPixel(img, x, y);
        uint8_t* p = rows + stride * size_t(y) + 3 * size_t(x);
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
      }
    return true;
  }

  // Called before every record: a clip path's end is followed at once by the
  // record that clips to it.
  void Before(uint8_t kind) {
    if (kind != ss::RecClipRect) clipPathEnded_ = false;
  }

  // 0x31: the player's path bracket takes the record as it stands (flag 0x40
  // marks a clip path). Paths do not nest in the stream.
  bool PathBegin(const ss::SpoolRecord& rec, const ss::PathBeginBody& b) {
    if (!pageOpen_) return Fail(rec, "path outside a page");
    if (inPath_) return Fail(rec, "a path begins inside a path");
    if (!CallRecord(kPathBegin, rec.bytes.data())) return Fail(rec, "path begin refused");
    inPath_ = true;
    pathIsClip_ = b.clip;
    subPathOpen_ = false;
    return true;
  }

  // 0x32: the head (kind, flags, item type, count) is the player's segment
  // head; types 1, 18 and 6 are the player's sub-kinds of the same numbers.
  bool PathPoints(const ss::SpoolRecord& rec, const ss::PathPointsBody& b) {
    if (!pageOpen_) return Fail(rec, "points outside a page");
    if (b.itemType == ss::kItemTwelveByte) {
      // Each 12-byte item is one of the players' scan groups of at most one
      // span (i16 x-value count n, first row, end row, the span x0 and x1, two
      // bytes not read), whose length is then 12 as well. A group that
      // announces more spans than its item holds is refused.
      if (!inPath_) return Fail(rec, "scan groups outside a path");
      for (uint32_t k = 0; k < b.count; ++k) {
        const size_t at = 12 * size_t(k);
        if (at + 12 > b.items.size()) return Fail(rec, "scan groups do not fit the record");
        const auto n = int16_t(b.items[at] | b.items[at + 1] << 8);
        if (n / 2 > 1) return Fail(rec, "a scan group with more spans than its twelve bytes hold");
      }
    }
    if (!inPath_ && b.itemType != ss::kItemPolyline && b.itemType != ss::kItemRectangles)
      return Fail(rec, "points of this type outside a path");
    if (inPath_) {
      // The player counts sub-paths as brackets: an end without a begin
      // would close the path and draw the following pieces on their own.
      const bool begins = rec.flags & ss::kPointsBeginSubpath;
      const bool ends = rec.flags & ss::kPointsEndSubpath;
      if (begins && subPathOpen_) return Fail(rec, "a sub-path begins inside a sub-path");
      if (ends && !subPathOpen_ && !begins) return Fail(rec, "a sub-path ends that was not begun");
      subPathOpen_ = begins ? !ends : (ends ? false : subPathOpen_);
    }
    auto segments = zv::ProcCast<SegmentsFn>(table_.slots[kPathSegments]);
    if (!segments) return Fail(rec, "the player has no path segments");
    int32_t done = 0;
    if (b.itemType == ss::kItemSubLists) {
      std::vector<uint8_t> head(rec.bytes.begin(), rec.bytes.begin() + 8), data;
      if (!SubLists(b, &head, &data)) return Fail(rec, "sub-lists do not fit the record");
      done = segments(record_.data(), head.data(), data.data());
    } else {
      static const uint8_t kNoPoints[8] = {};
      done = segments(record_.data(), rec.bytes.data(), b.items.empty() ? kNoPoints : b.items.data());
    }
    if (done == 0) return Fail(rec, "path segments refused");
    return true;
  }

  // 0x33: the player's path end takes the record as it stands (bit 0 of the
  // flags: the alternate rule). A clip path ends without drawing flags and
  // the player installs the clip there.
  bool PathDraw(const ss::SpoolRecord& rec) {
    if (!inPath_) return Fail(rec, "path draw without a path");
    inPath_ = false;
    if (!CallRecord(kPathEnd, rec.bytes.data())) return Fail(rec, "path draw refused");
    clipPathEnded_ = pathIsClip_ && !(rec.flags & (ss::kDrawStroke | ss::kDrawFill | ss::kDrawStrokeWithBrush));
    return true;
  }

  // 0x51: a rectangle goes to the player's clip record as it stands. Without
  // one it clips to the clip path just recorded, which the player already
  // installed at that path's end: nothing more is sent.
  bool ClipRect(const ss::SpoolRecord& rec, const ss::ClipRectBody& b) {
    if (!pageOpen_) return Fail(rec, "clip outside a page");
    if (!b.hasRect) {
      if (!clipPathEnded_) return Fail(rec, "clip to a path that was not just recorded");
      clipPathEnded_ = false;
      return true;
    }
    if (!CallRecord(kClipRect, rec.bytes.data())) return Fail(rec, "clip refused");
    return true;
  }

  // 0x52 removes every clip. The player's own reset returns to the last clip
  // path, so the host pops the player's clip levels with an origin record at
  // the origin the stream never moves (0, 0), then resets (which clears what
  // is left in the engine), and brings back the attributes the origin record
  // reset.
  bool ClipReset(const ss::SpoolRecord& rec) {
    if (!pageOpen_) return Fail(rec, "clip reset outside a page");
    auto origin = zv::ProcCast<OriginFn>(table_.slots[kSetOrigin]);
    const int32_t zero[2] = {0, 0};
    if (!origin || origin(record_.data(), zero) == 0) return Fail(rec, "clip reset refused");
    static const uint8_t kReset[4] = {ss::RecClipReset, 0, 0, 0};
    if (!CallRecord(kClipRect, kReset)) return Fail(rec, "clip reset refused");
    if (!lastMix_.empty() && !CallRecord(kSetMix, lastMix_.data())) return Fail(rec, "mix refused");
    if (!lastPen_.empty() && !CallRecord(kSetPen, lastPen_.data())) return Fail(rec, "pen refused");
    if (!lastBrush_.empty() && !CallRecord(kSetBrush, lastBrush_.data())) return Fail(rec, "brush refused");
    if (!lastText_.empty() && !CallRecord(kSetTextColour, lastText_.data())) return Fail(rec, "text colour refused");
    return true;
  }

  // 0x61 onto the player's pen record (same offsets): the style is built
  // from the stream's flags and the gap colour is white.
  bool Pen(const ss::SpoolRecord& rec, const ss::PenBody& b) {
    if (!pageOpen_) return Fail(rec, "pen outside a page");
    const uint16_t nibble = b.penFlags & ss::kPenDashMask;
    uint16_t style = 0;
    // Of the low nibble only two things are defined: exactly 7, a dash
    // array follows; bit 0x08, the alternate style. Other low values carry
    // neither and draw solid.
    if (nibble == ss::kPenDashes) {
      style = ss::kPenDashes | kStyleDeviceUnits;
    } else if (nibble & ss::kPenAlternate) {
      style = kStyleAlternate;
    }
    style |= b.penFlags & (ss::kPenGeometric | 0x0F00 | 0xF000);
    if (b.penFlags & ss::kPenStartGap) style |= kStyleStartGap;
    std::vector<uint8_t> pen(20 + 4 * b.dashes.size(), 0);
    pen[0] = ss::RecPen;
    pen[2] = uint8_t(style), pen[3] = uint8_t(style >> 8);
    pen[4] = uint8_t(b.mitreLimit), pen[5] = uint8_t(uint16_t(b.mitreLimit) >> 8);
    pen[6] = uint8_t(b.width), pen[7] = uint8_t(uint16_t(b.width) >> 8);
    Put32(pen, 8, b.color);
    Put32(pen, 12, kPenGapColour);
    Put32(pen, 16, uint32_t(b.dashes.size()));
    for (size_t k = 0; k < b.dashes.size(); ++k) Put32(pen, 20 + 4 * k, uint32_t(b.dashes[k]));
    if (!CallRecord(kSetPen, pen.data())) return Fail(rec, "pen refused");
    lastPen_.swap(pen);
    return true;
  }

  // 0x62, 0x63, 0x64: the players' records have the stream's layouts.
  bool Attribute(const ss::SpoolRecord& rec, unsigned slot, std::vector<uint8_t>* keep) {
    if (!pageOpen_) return Fail(rec, "attribute outside a page");
    std::vector<uint8_t> bytes(rec.bytes.begin(), rec.bytes.end());
    if (!CallRecord(slot, bytes.data())) return Fail(rec, "attribute refused");
    keep->swap(bytes);
    return true;
  }
  bool Brush(const ss::SpoolRecord& rec) { return Attribute(rec, kSetBrush, &lastBrush_); }
  bool TextColour(const ss::SpoolRecord& rec) { return Attribute(rec, kSetTextColour, &lastText_); }
  bool Mix(const ss::SpoolRecord& rec) { return Attribute(rec, kSetMix, &lastMix_); }

  void NotReplayed(const ss::SpoolRecord& rec, const char* why) {
    const char* name = ss::KindName(rec.kind);
    r_.notReplayed.push_back(Hex(rec.offset) + " " + (name ? name : Hex(rec.kind)) + " " + why);
  }

  bool Started() const { return started_; }

  bool Finish() {
    if (!started_) {
      r_.error = "no job settings record";
      return false;
    }
    if (pageOpen_) {
      r_.error = "the stream ends inside a page";
      return false;
    }
    started_ = false;
    if (Call(kEndDoc) == 0) {
      r_.error = "the player's end of job failed";
      return false;
    }
    return true;
  }

  bool Fail(const ss::SpoolRecord& rec, const std::string& why) {
    r_.failedOffset = rec.offset;
    const char* name = ss::KindName(rec.kind);
    r_.error = why + " at offset " + Hex(rec.offset) + " (" + (name ? name : Hex(rec.kind)) + ")";
    return false;
  }

 private:
  int32_t Call(unsigned slot) {
    Slot s = table_.slots[slot];
    return s ? s(record_.data()) : 0;
  }
  bool CallRecord(unsigned slot, const uint8_t* rec) {
    auto f = zv::ProcCast<RecordFn>(table_.slots[slot]);
    return f && f(record_.data(), rec) != 0;
  }

  // Interleaved sub-lists (count, points; ...) as the player's polygon list:
  // all counts first, then all points.
  static bool SubLists(const ss::PathPointsBody& b, std::vector<uint8_t>* head, std::vector<uint8_t>* data) {
    const size_t point = b.wide ? 8 : 4;
    const std::span<const uint8_t> items = b.items;
    std::vector<uint8_t> counts, points;
    size_t at = 0;
    for (uint32_t i = 0; i < b.count; ++i) {
      if (items.size() - at < 4) return false;
      const uint32_t n = uint32_t(items[at]) | uint32_t(items[at + 1]) << 8 | uint32_t(items[at + 2]) << 16 |
                         uint32_t(items[at + 3]) << 24;
      if ((items.size() - at - 4) / point < n) return false;
      counts.insert(counts.end(), items.begin() + long(at), items.begin() + long(at + 4));
      points.insert(points.end(), items.begin() + long(at + 4), items.begin() + long(at + 4 + n * point));
      at += 4 + n * point;
    }
    (*head)[2] = uint8_t(kPolygonList), (*head)[3] = uint8_t(kPolygonList >> 8);
    data->assign(counts.begin(), counts.end());
    data->insert(data->end(), points.begin(), points.end());
    data->resize(data->size() + 8, 0);  // never an empty block
    return true;
  }

  void Build(std::vector<uint8_t>& out, const ss::SettingsBody& body) const {
    out.assign(zvout::kJobRecordSize, 0);
    std::memcpy(out.data(), body.record.data(), body.record.size());
    zvout::TailPut<OutputStream*>(out.data(), zvout::kTailOutputRecord, o_.out);
    zvout::TailPut<HMODULE>(out.data(), zvout::kTailResourceModule, o_.resources);
    zvout::TailPut<uint32_t>(out.data(), zvout::kTailJobFlags, o_.jobFlags);
  }

  PlayerStarter& starter_;
  const ReplayOptions& o_;
  ReplayReport& r_;
  std::vector<uint8_t> record_;
  PlayerTable table_;
  bool started_ = false;
  bool pageOpen_ = false;
  bool inPath_ = false;
  bool pathIsClip_ = false;
  bool subPathOpen_ = false;
  bool clipPathEnded_ = false;
  // The page's last attribute records as the player took them.
  std::vector<uint8_t> lastPen_, lastBrush_, lastText_, lastMix_;
  std::vector<uint8_t> converted_;  // the last image part decoded for the player
  std::map<uint32_t, std::vector<uint8_t>> kept_;  // glyph objects by id
  std::map<uint32_t, bool> cached_;               // ids held in a cache slot
};


// A settings file: the page head's signature, then the 7,420-byte record
// either bare (7,436 bytes: the spooler's own settings files) or as a settings
// record with its 4-byte head (7,440 bytes: the job files of the job exchange
// store and the arranger's merged files). The head must be a settings record
// whose extra length accounts for the file's size, that is 0.
bool ReadSettingsFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot read the settings file " + path;
    return false;
  }
  constexpr size_t kSig = ss::pagehead::kSignatureSize;
  constexpr size_t kBare = kSig + ss::kJobSettingsSize;        // 7,436
  constexpr size_t kWithHead = kSig + ss::kSettingsRecordSize;  // 7,440
  std::vector<uint8_t> b(kWithHead + 1);
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  std::fclose(f);
  if ((n != kBare && n != kWithHead) || std::memcmp(b.data(), ss::pagehead::kSignature, kSig) != 0) {
    *error = "the settings file " + path +
             " is not a signature and a 7,420-byte settings record (7,436 bytes, or 7,440 with a record head)";
    return false;
  }
  size_t at = kSig;
  if (n == kWithHead) {
    const uint8_t kind = b[kSig];
    const unsigned extra = unsigned(b[kSig + 2]) | unsigned(b[kSig + 3]) << 8;
    if ((kind != ss::RecJobSettings && kind != ss::RecSectionSettings) || extra != 0) {
      *error = "the settings file " + path + " holds no settings record head of its size (kind " +
               std::to_string(kind) + ", extra length " + std::to_string(extra) + ")";
      return false;
    }
    at += ss::kSettingsRecordHead;
  }
  out->assign(b.begin() + long(at), b.begin() + long(at + ss::kJobSettingsSize));
  return true;
}

}  // namespace

bool OpenInput(std::span<const uint8_t> file, Input* in, std::string* error, const std::string& folder) {
  *in = Input{};
  if (!file.empty() && file[0] == ss::RecJobSettings) {
    in->stream = file;
    return true;
  }
  if (file.size() >= ss::pagehead::kSize &&
      std::memcmp(file.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize) == 0) {
    in->pageHead = true;
    std::memcpy(&in->pageNumber, file.data() + ss::pagehead::kPageNumber, 4);
    in->stream = file.subspan(ss::pagehead::kSize);
    if (!in->stream.empty() && in->stream[0] == ss::RecJobSettings) return true;
    // The job settings are in the settings file the head names, beside it.
    const char* name = reinterpret_cast<const char*>(file.data() + ss::pagehead::kSettingsFile);
    in->settingsFile.assign(name, strnlen(name, ss::pagehead::kSettingsFileSize));
    if (in->settingsFile.empty() || in->settingsFile.find_first_of("/\\") != std::string::npos ||
        in->settingsFile.find("..") != std::string::npos) {
      *error = "the page file names no usable settings file";
      return false;
    }
    return ReadSettingsFile((folder.empty() ? std::string(".") : folder) + "/" + in->settingsFile, &in->settings,
                            error);
  }
  *error = "neither a page file nor a stream that starts with a job settings record";
  return false;
}

namespace {

// Walks one stream into the session; false at the first failure.
bool Walk(Session& session, std::span<const uint8_t> stream) {
  ss::SpoolStreamReader reader(stream);
  ss::SpoolRecord rec;
  for (;;) {
    const ss::SpoolStreamReader::Step step = reader.Next(&rec);
    if (step == ss::SpoolStreamReader::Step::End) return true;
    if (step == ss::SpoolStreamReader::Step::Truncated)
      return session.Fail(rec, "record runs past the end of the stream");
    if (step == ss::SpoolStreamReader::Step::Unknown) return session.Fail(rec, "no record kind");
    if (!rec.problem.empty()) return session.Fail(rec, "inconsistent record: " + rec.problem);
    bool ok = true;
    session.Before(rec.kind);
    switch (rec.kind) {
      case ss::RecJobSettings:
      case ss::RecSectionSettings:
        ok = session.Settings(rec, std::get<ss::SettingsBody>(rec.body));
        break;
      case ss::RecPageStart:
        ok = session.PageStart(rec);
        break;
      case ss::RecPageEnd:
        ok = session.PageEnd(rec);
        break;
      case ss::RecPassThrough:
        ok = session.PassThrough(rec, std::get<ss::PassThroughBody>(rec.body));
        break;
      case ss::RecMonoBitmap16:
      case ss::RecMonoBitmap32:
        ok = session.Glyph(rec, std::get<ss::MonoBitmapBody>(rec.body));
        break;
      case ss::RecImage16:
      case ss::RecImage32:
        ok = session.Image(rec, std::get<ss::ImageBody>(rec.body));
        break;
      case ss::RecPathBegin:
        ok = session.PathBegin(rec, std::get<ss::PathBeginBody>(rec.body));
        break;
      case ss::RecPathPoints:
        ok = session.PathPoints(rec, std::get<ss::PathPointsBody>(rec.body));
        break;
      case ss::RecPathDraw:
        ok = session.PathDraw(rec);
        break;
      case ss::RecClipRect:
        ok = session.ClipRect(rec, std::get<ss::ClipRectBody>(rec.body));
        break;
      case ss::RecClipReset:
        ok = session.ClipReset(rec);
        break;
      case ss::RecPen:
        ok = session.Pen(rec, std::get<ss::PenBody>(rec.body));
        break;
      case ss::RecBrush:
        ok = session.Brush(rec);
        break;
      case ss::RecTextColor:
        ok = session.TextColour(rec);
        break;
      case ss::RecMix:
        ok = session.Mix(rec);
        break;
      case ss::RecText16:
      case ss::RecText32:
        session.NotReplayed(rec, "text run: its glyphs need a font source");
        break;
      default:
        session.NotReplayed(rec, "no bridge to a player slot yet");
        break;
    }
    if (!ok) return false;
  }
}

bool StartFromSettings(Session& session, std::span<const uint8_t> settings) {
  ss::SpoolRecord start;
  start.kind = ss::RecJobSettings;
  ss::SettingsBody body;
  body.record = settings;
  return session.Settings(start, body);
}

void Conclude(ReplayReport& report, bool finished) {
  report.ok = finished && report.notReplayed.empty();
  if (!report.ok && report.error.empty())
    report.error = std::to_string(report.notReplayed.size()) + " record(s) not replayed";
}

}  // namespace

ReplayReport Replay(const Input& in, PlayerStarter& starter, const ReplayOptions& options) {
  ReplayReport report;
  Session session(starter, options, report);
  if (!in.settings.empty() && !StartFromSettings(session, in.settings)) return report;
  if (!Walk(session, in.stream)) return report;
  Conclude(report, session.Finish());
  return report;
}

struct JobReplay::Impl {
  Impl(PlayerStarter& s, const ReplayOptions& o) : session(s, o, report) {}
  ReplayReport report;
  Session session;
};

JobReplay::JobReplay(PlayerStarter& starter, const ReplayOptions& options)
    : impl_(std::make_unique<Impl>(starter, options)) {}
JobReplay::~JobReplay() = default;

bool JobReplay::Start(std::span<const uint8_t> settings) { return StartFromSettings(impl_->session, settings); }

bool JobReplay::Page(const Input& page) {
  if (!page.settings.empty() && !impl_->session.Started() && !Start(page.settings)) return false;
  return Walk(impl_->session, page.stream);
}

bool JobReplay::BlankPage() {
  ss::SpoolRecord rec;
  rec.kind = ss::RecPageStart;
  if (!impl_->session.PageStart(rec)) return false;
  rec.kind = ss::RecPageEnd;
  return impl_->session.PageEnd(rec);
}

bool JobReplay::Finish() {
  Conclude(impl_->report, impl_->session.Finish());
  return impl_->report.ok;
}

const ReplayReport& JobReplay::report() const { return impl_->report; }

}  // namespace zv::replay
