/*
 * Turns the raw bytes of a spool stream into typed records, one for each call of Next. Next asks
 * RecordLength for the size of the record at the current position, and on Ok passes that slice to
 * ParseRecord, which picks a body by the kind byte. The field reads there follow the same layout
 * as the length rules, so a change to one must be made in the other. Bodies hold spans into the
 * stream instead of copies, so the stream's buffer must outlive the records. An inconsistency
 * found while parsing becomes text in the record's problem and does not stop the walk.
 */
#include "render/spoolstream/reader.h"

#include <cstring>

#include "platform/base/endian.h"
#include "render/spoolstream/record_length.h"

namespace zv::spoolstream {
namespace {

// Takes 16 bytes when wide and 8 otherwise; narrow values are signed and widen to 32 bits with
// their sign kept.
Rect ReadRect(ByteReader& r, bool wide) {
  Rect v;
  if (wide) {
    v.left = r.i32le();
    v.top = r.i32le();
    v.right = r.i32le();
    v.bottom = r.i32le();
  } else {
    v.left = r.i16le();
    v.top = r.i16le();
    v.right = r.i16le();
    v.bottom = r.i16le();
  }
  return v;
}

Point ReadPoint(ByteReader& r, bool wide) {
  Point p;
  if (wide) {
    p.x = r.i32le();
    p.y = r.i32le();
  } else {
    p.x = r.i16le();
    p.y = r.i16le();
  }
  return p;
}

// Keeps the first problem found; later ones in the same record are dropped, so the order of the
// checks decides what is reported.
void Note(std::string* problem, const std::string& text) {
  if (problem->empty()) *problem = text;
}

}  // namespace

// Bounds are tested against the item bytes, not against count, and a failed test gives a default
// Point. Twelve-byte items and sub-lists are refused because their points do not lie at a fixed
// step. Wide point 2, for example, is read from item bytes 16 to 23.
Point PathPointsBody::PointAt(uint32_t i) const {
  const size_t size = wide ? 8 : 4;
  if (itemType == kItemTwelveByte || itemType == kItemSubLists || !InBounds(items.size(), size_t{i} * size, size))
    return {};
  ByteReader r(items.data() + size_t{i} * size, size);
  return ReadPoint(r, wide);
}

// Works on its own reader, so the caller's position does not move. partLength is stored before the
// checks and stays set on failure, which ParseRecord needs to step over a bad source part.
bool ParseImagePart(std::span<const uint8_t> rec, size_t pos, ImagePart* part, std::string* problem, bool textPart) {
  ByteReader r(rec);
  if (!r.seek(pos)) {
    Note(problem, "image part outside the record");
    return false;
  }
  part->partLength = r.u32le();
  // Must come before the size checks: here 1 is a mark, not a byte count, and would otherwise be
  // rejected as shorter than the header.
  if (textPart && r.ok() && part->partLength == kTextDataPart) {
    size_t text = 0;
    if (!TextDataLength(rec, r.pos(), &text)) {
      Note(problem, "text data part without its end");
      return false;
    }
    part->text = rec.subspan(r.pos(), text);
    return true;
  }
  if (textPart && r.ok() && part->partLength == 0) return true;  // a part without data
  if (!r.ok() || !r.has(part->partLength)) {
    Note(problem, "image part runs past the record");
    return false;
  }
  if (part->partLength < kImageHeaderSize) {
    Note(problem, "image part shorter than its header");
    return false;
  }
  const size_t body = r.pos();
  part->format = r.u16le();
  part->compression = r.u16le();
  part->width = r.i32le();
  part->height = r.i32le();
  part->stride = r.i32le();
  part->paletteBytes = r.u32le();
  part->dataBytes = r.u32le();
  // Summed in 64 bits because the two sizes come from the stream: 0xFFFFFFFF plus 1 would wrap to
  // 0 in 32 bits and pass the test. A part longer than needed is accepted.
  const uint64_t need = uint64_t{kImageHeaderSize} + part->paletteBytes + part->dataBytes;
  if (need > part->partLength) {
    Note(problem, "image palette and data exceed the part length");
    return false;
  }
  part->palette = rec.subspan(body + kImageHeaderSize, part->paletteBytes);
  part->data = rec.subspan(body + kImageHeaderSize + part->paletteBytes, part->dataBytes);
  return true;
}

SpoolRecord::SpoolRecord() = default;
SpoolRecord::SpoolRecord(const SpoolRecord&) = default;
SpoolRecord::SpoolRecord(SpoolRecord&&) noexcept = default;
SpoolRecord& SpoolRecord::operator=(const SpoolRecord&) = default;
SpoolRecord& SpoolRecord::operator=(SpoolRecord&&) noexcept = default;
SpoolRecord::~SpoolRecord() = default;

// Needs the length RecordLength returned with Ok, since the first byte and the subspans below are
// taken without further tests.
SpoolRecord ParseRecord(std::span<const uint8_t> stream, size_t offset, size_t length) {
  SpoolRecord rec;
  rec.offset = offset;
  rec.length = length;
  rec.bytes = stream.subspan(offset, length);
  rec.kind = rec.bytes[0];
  rec.flags = length > 1 ? rec.bytes[1] : 0;
  ByteReader r(rec.bytes);
  r.skip(2);
  std::string& problem = rec.problem;
  switch (rec.kind) {
    case RecJobSettings:
    case RecSectionSettings: {
      SettingsBody b;
      b.extraLength = r.u16le();
      b.record = rec.bytes.subspan(kSettingsRecordHead, kJobSettingsSize);
      // Leaves out the padding that the length rule adds to reach a multiple of 4.
      b.extra = rec.bytes.subspan(kSettingsRecordSize, b.extraLength);
      if (rec.flags != 0) Note(&problem, "settings record flags not 0");
      rec.body = b;
      break;
    }
    case RecPageEnd:
      rec.body = PageEndBody{rec.flags};
      break;
    case RecPassThrough: {
      PassThroughBody b;
      r.skip(2);
      b.count = r.u32le();
      b.marker = std::memcmp(rec.bytes.data() + 8, kPassThroughMarker, 8) == 0;
      // The length rule is head plus count, so raw holds exactly count bytes.
      b.raw = rec.bytes.subspan(kPassThroughHeadSize);
      if (!b.marker) Note(&problem, "pass-through marker missing");
      rec.body = b;
      break;
    }
    case RecText16:
    case RecText32: {
      TextBody b;
      b.wide = rec.kind == RecText32;
      b.fontSelector = r.i16le();
      // The fixed head ends after the cell size, at byte 28 when wide (2+2+16+8) or 16 when narrow
      // (2+2+8+4), where the length rules also start the optional parts.
      b.background = ReadRect(r, b.wide);
      b.cellWidth = b.wide ? r.i32le() : r.i16le();
      b.cellHeight = b.wide ? r.i32le() : r.i16le();
      if (rec.flags & kTextExtraRects) {
        b.hasExtra = true;
        uint32_t n = r.u32le();
        size_t end = r.pos() + n;
        if (n >= 8) {
          b.fontFlags = r.u8();
          r.skip(3);
          b.escapement = r.u16le();
          uint16_t count = r.u16le();
          const size_t each = b.wide ? 16 : 8;
          // The 8 bytes are the fields just read. A narrow part with n = 24 has room for (24 - 8)
          // / 8 = 2 bars; a count of 3 is noted and no bars are read.
          if (uint64_t{8} + uint64_t{count} * each > n) {
            Note(&problem, "bar count exceeds the extra-rectangle part");
          } else {
            for (uint16_t i = 0; i < count; ++i) b.bars.push_back(ReadRect(r, b.wide));
          }
        } else {
          Note(&problem, "extra-rectangle part shorter than 8 bytes");
        }
        // Goes to the end given by n, however many bars were read, so that the opaque and glyph
        // parts are found where the length rules place them.
        r.seek(end);
      }
      if (rec.flags & kTextOpaque) {
        b.hasOpaque = true;
        b.opaque = ReadRect(r, b.wide);
        b.opaqueColor = r.u32le();
      }
      if (rec.flags & kTextGlyphs) {
        b.hasGlyphs = true;
        b.glyphCount = r.i32le();
        b.glyphOffset = ReadPoint(r, b.wide);
        // A count of -3 means three entries follow and 0 means none. For a positive count glyphs
        // stays empty and only glyphCount and glyphOffset are filled.
        if (b.glyphCount < 1) {
          // Widened before negating, as the most negative 32-bit value has no positive
          // counterpart.
          int64_t n = -static_cast<int64_t>(b.glyphCount);
          for (int64_t i = 0; i < n && r.ok(); ++i) {
            TextBody::Glyph g;
            g.code = r.u16le();
            r.skip(2);
            g.pos = ReadPoint(r, b.wide);
            b.glyphs.push_back(g);
          }
        }
      }
      if (!r.ok()) Note(&problem, "text run parts do not fit the record");
      rec.body = std::move(b);
      break;
    }
    case RecMonoBitmap16:
    case RecMonoBitmap32: {
      MonoBitmapBody b;
      b.wide = rec.kind == RecMonoBitmap32;
      if (b.wide) {
        r.skip(2);
        b.bodyLength = r.i32le();
      } else {
        b.bodyLength = r.i16le();
      }
      b.pos = ReadPoint(r, b.wide);
      // Zero or negative lengths have no sub-head; a negative one refers to a kept object, see
      // ReferencedId.
      if (b.bodyLength > 0) {
        const size_t sub = b.wide ? 16 : 8;
        if (static_cast<uint64_t>(b.bodyLength) < sub) {
          Note(&problem, "bitmap body shorter than its sub-head");
        } else {
          b.objectId = r.u16le();
          if (b.wide) {
            r.skip(2);
            b.dataSize = r.u32le();
            b.width = r.i32le();
            b.height = r.i32le();
          } else {
            b.dataSize = r.u16le();
            b.width = r.i16le();
            b.height = r.i16le();
          }
          if (uint64_t{b.dataSize} + sub > static_cast<uint64_t>(b.bodyLength)) {
            Note(&problem, "bitmap data size exceeds its body");
          } else {
            b.rows = rec.bytes.subspan(r.pos(), b.dataSize);
            // Rows are one bit per pixel, rounded up to whole bytes: width 10 and height 16 need 2
            // * 16 = 32 bytes. Negative sizes skip the test, since the unsigned casts would turn
            // them into huge values.
            if (b.width >= 0 && b.height >= 0 &&
                (uint64_t(b.width) + 7) / 8 * uint64_t(b.height) != b.dataSize)
              Note(&problem, "bitmap data size does not match width and height");
          }
          if (b.objectId > 2001) Note(&problem, "bitmap object id above 2001");
        }
      }
      rec.body = b;
      break;
    }
    case RecPathBegin: {
      PathBeginBody b;
      b.hasBounds = rec.flags & kBoundsFollow;
      b.clip = rec.flags & kClipPath;
      // Path and clip records take their coordinate size from a flag, whereas text, bitmap and
      // image records take it from the kind.
      b.wide = rec.flags & kWide;
      r.skip(2);
      if (b.hasBounds) b.bounds = ReadRect(r, b.wide);
      rec.body = b;
      break;
    }
    case RecPathPoints: {
      PathPointsBody b;
      b.itemType = r.u16le();
      b.count = r.u32le();
      b.wide = rec.flags & kWide;
      b.items = rec.bytes.subspan(8);
      // For rectangles count is in points, two to a rectangle, so 6 means three rectangles and an
      // odd count leaves one incomplete.
      if (b.itemType != kItemBezier && b.itemType != kItemPolyline && b.itemType != kItemRectangles &&
          b.itemType != kItemTwelveByte && b.itemType != kItemSubLists)
        Note(&problem, "unknown item type");
      else if (b.itemType == kItemRectangles && (b.count & 1))
        Note(&problem, "rectangle item count is odd");
      rec.body = b;
      break;
    }
    case RecPathDraw:
      rec.body = PathDrawBody{rec.flags};
      break;
    case RecImage16:
    case RecImage32: {
      ImageBody b;
      b.wide = rec.kind == RecImage32;
      b.rop4 = r.u16le();
      b.dest = ReadRect(r, b.wide);
      if (rec.flags & kImageSource) {
        b.hasSource = true;
        b.source = ReadRect(r, b.wide);
        ParseImagePart(rec.bytes, r.pos(), &b.sourcePart, &problem, true);
        // Steps over the length word and the part, even if parsing it failed, to reach the mask. A
        // part length of 100 moves 104 bytes; a text part stores 1 there, so its real size comes
        // from the text span.
        r.seek(r.pos() + 4 + (b.sourcePart.partLength == kTextDataPart ? b.sourcePart.text.size()
                                                                        : b.sourcePart.partLength));
      }
      if (rec.flags & kImageMask) {
        b.hasMask = true;
        b.maskOrigin = ReadPoint(r, b.wide);
        ParseImagePart(rec.bytes, r.pos(), &b.maskPart, &problem, true);
      }
      rec.body = b;
      break;
    }
    case RecClipRect: {
      ClipRectBody b;
      b.hasRect = rec.flags & kBoundsFollow;
      b.wide = rec.flags & kWide;
      r.skip(2);
      if (b.hasRect) {
        b.rect = ReadRect(r, b.wide);
        // Equal edges pass, so an empty rectangle is not a problem; an inverted one is noted but
        // kept as read.
        if (b.rect.left > b.rect.right || b.rect.top > b.rect.bottom) Note(&problem, "clip rectangle inverted");
      }
      rec.body = b;
      break;
    }
    case RecPen: {
      PenBody b;
      b.penFlags = r.u16le();
      b.mitreLimit = r.i16le();
      b.width = r.i16le();
      b.color = r.u32le();
      r.skip(4);
      if ((b.penFlags & kPenDashMask) == kPenDashes) {
        uint32_t n = r.u32le();
        // The length rule has already required 20 + 4 * n bytes inside the stream, which bounds
        // this allocation.
        b.dashes.reserve(n);
        for (uint32_t i = 0; i < n && r.ok(); ++i) b.dashes.push_back(r.i32le());
      }
      rec.body = std::move(b);
      break;
    }
    case RecBrush: {
      BrushBody b;
      b.brushKind = r.u8();
      b.style = r.u8();
      b.color1 = r.u32le();
      b.color0 = r.u32le();
      if (b.brushKind == kBrushPattern) {
        // The pattern's length word follows the two colours at byte 12. Without textPart, lengths
        // 0 and 1 get no special meaning and fail the header size check.
        ParseImagePart(rec.bytes, 12, &b.pattern, &problem);
      } else if (b.brushKind != kBrushSolid && b.brushKind != kBrushHatch) {
        Note(&problem, "unknown brush kind");
      } else if (b.brushKind == kBrushHatch && b.style > 5) {
        Note(&problem, "hatch style above 5");
      }
      rec.body = std::move(b);
      break;
    }
    case RecTextColor:
      // The colour starts in the byte other kinds use for flags: bytes 1 to 3 of FF 80 00 give
      // 0x000080FF.
      rec.body = TextColorBody{static_cast<uint32_t>(rec.bytes[1]) | (static_cast<uint32_t>(rec.bytes[2]) << 8) |
                               (static_cast<uint32_t>(rec.bytes[3]) << 16)};
      break;
    case RecMix:
      rec.body = MixBody{r.u16le()};
      break;
    // Kinds that have a length rule but no body here, such as page start and clip reset, keep the
    // empty variant.
    default:
      break;
  }
  return rec;
}

SpoolStreamReader::Step SpoolStreamReader::Next(SpoolRecord* out) {
  *out = SpoolRecord{};
  if (stopped_ || pos_ >= s_.size()) return Step::End;
  size_t len = 0;
  out->offset = pos_;
  out->kind = s_[pos_];
  switch (RecordLength(s_, pos_, &len)) {
    case LengthStatus::End:
      return Step::End;
    case LengthStatus::Unknown:
      out->length = 1;
      ++pos_;
      return Step::Unknown;
    case LengthStatus::Truncated:
      out->length = len;
      // Makes every later call return End. The position stays at the start of the cut-off record,
      // so offset() still points to it.
      stopped_ = true;
      return Step::Truncated;
    case LengthStatus::Ok:
      break;
  }
  *out = ParseRecord(s_, pos_, len);
  // Advances by the length rule's result, not by what the parser consumed, so a misread body
  // cannot shift the next record.
  pos_ += len;
  return Step::Record;
}

}  // namespace zv::spoolstream
