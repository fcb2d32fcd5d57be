/*
 * Prints a spool stream as text, line by line, and ends with a summary. DumpStream runs the loop:
 * it pulls a record from SpoolStreamReader, has Describe turn the decoded body into text, then
 * passes the record to KeptGlyphs, which remembers glyph ids between records. Stream order matters
 * there, because a reference is judged by the definitions, settings records and page starts that
 * came before it. The counters become both the last line and the returned summary.
 */
#include "render/spoolstream/dump.h"

#include <cstdio>
#include <string>
#include <vector>

#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"

namespace zv::spoolstream {
namespace {

// Formats through a 256-byte buffer, so one call gives at most 255 characters and longer output is
// cut. Lists that can grow are appended piece by piece for that reason. The arguments go to a C
// variadic function, so a std::string must be passed as c_str().
std::string Fmt(const char* f, auto... v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, v...);
  return buf;
}

std::string RectText(const Rect& r) { return Fmt("(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom); }
// The top byte is masked off so that %06x gives exactly six digits: 0x02FF8000 prints as #ff8000.
std::string Colour(uint32_t c) { return Fmt("#%06x", c & 0xFFFFFF); }

std::string PartText(const ImagePart& p) {
  return Fmt("part n=%u fmt=%u comp=%u %dx%d stride=%d pal=%u data=%u", p.partLength, p.format, p.compression,
             p.width, p.height, p.stride, p.paletteBytes, p.dataBytes);
}

// Visitor for the record body. A body type added to the variant needs an overload here before
// std::visit compiles. An empty body gives empty text, which leaves just the common columns of the
// line.
struct Describe {
  std::string operator()(const std::monostate&) const { return ""; }
  std::string operator()(const SettingsBody& b) const {
    jsr::View v(b.record);
    return Fmt("extra=%u orient=%d paper=%d copies=%d source=%d color=%d collate=%d memory=%u glyphstore=%u%s "
               "jobflags=0x%x doc=\"%s\" printer=\"%s\"",
               b.extraLength, v.I16(jsr::kOrientation), v.I16(jsr::kPaperCode), v.I16(jsr::kCopies),
               v.I16(jsr::kPaperSource), v.I16(jsr::kColor), v.I16(jsr::kCollate), v.U32(jsr::kPrinterMemory),
               v.U32(jsr::kGlyphStoreSize), v.U16(jsr::kSelfContained) == 1 ? " self-contained" : "", v.JobFlags(),
               v.Text(jsr::kDocumentName, jsr::kDocumentNameSize).c_str(),
               v.Text(jsr::kPrinterName, jsr::kPrinterNameSize).c_str());
  }
  std::string operator()(const PageEndBody& b) const {
    return Fmt("%s%s%s", (b.flags & kPageEndHasText) ? "text " : "", (b.flags & kPageEndColorDetect) ? "detect " : "",
               (b.flags & kPageEndUsesColor) ? "colour" : "");
  }
  std::string operator()(const PassThroughBody& b) const { return Fmt("raw=%u", b.count); }
  std::string operator()(const TextBody& b) const {
    std::string s = Fmt("font=%d bg=%s cell=%dx%d", b.fontSelector, RectText(b.background).c_str(), b.cellWidth,
                        b.cellHeight);
    if (b.hasExtra) s += Fmt(" fontflags=0x%x esc=%u bars=%zu", b.fontFlags, b.escapement, b.bars.size());
    if (b.hasOpaque) s += " opaque=" + RectText(b.opaque) + " " + Colour(b.opaqueColor);
    if (b.hasGlyphs) s += Fmt(" glyphs=%d at (%d,%d)", b.glyphCount, b.glyphOffset.x, b.glyphOffset.y);
    // The codes with their positions (the first 64).
    for (size_t i = 0; i < b.glyphs.size() && i < 64; ++i)
      s += Fmt(" %04x@(%d,%d)", b.glyphs[i].code, b.glyphs[i].pos.x, b.glyphs[i].pos.y);
    // Tells a cut list from a complete one: 64 glyphs print without the dots, 65 print 64 and then
    // the dots.
    if (b.glyphs.size() > 64) s += " ...";
    return s;
  }
  std::string operator()(const MonoBitmapBody& b) const {
    // A negative body length marks a reference to a stored glyph, so no size or dimensions are
    // printed; KeptGlyphs reads the sign the same way.
    if (b.bodyLength < 0) return Fmt("ref id=%d at (%d,%d)", b.ReferencedId(), b.pos.x, b.pos.y);
    return Fmt("L=%d at (%d,%d) id=%u size=%u %dx%d", b.bodyLength, b.pos.x, b.pos.y, b.objectId, b.dataSize,
               b.width, b.height);
  }
  std::string operator()(const PathBeginBody& b) const {
    std::string s = b.clip ? "clip " : "";
    return s + (b.hasBounds ? "bounds=" + RectText(b.bounds) : "no bounds");
  }
  std::string operator()(const PathPointsBody& b) const {
    std::string s = Fmt("type=%u count=%u", b.itemType, b.count);
    // Just these item types have points listed, four at the most; for others the type and count
    // are all that is printed.
    if (b.itemType == kItemPolyline || b.itemType == kItemBezier || b.itemType == kItemRectangles) {
      for (uint32_t i = 0; i < b.count && i < 4; ++i) {
        Point p = b.PointAt(i);
        s += Fmt(" (%d,%d)", p.x, p.y);
      }
      if (b.count > 4) s += " ...";
    }
    return s;
  }
  std::string operator()(const PathDrawBody& b) const {
    return Fmt("rule=%u%s%s%s", b.flags & kFillRuleMask, (b.flags & kDrawStroke) ? " stroke" : "",
               (b.flags & kDrawFill) ? " fill" : "", (b.flags & kDrawStrokeWithBrush) ? " brush-stroke" : "");
  }
  std::string operator()(const ImageBody& b) const {
    std::string s = Fmt("rop4=0x%04x dest=%s", b.rop4, RectText(b.dest).c_str());
    if (b.hasSource) s += " src=" + RectText(b.source) + " " + PartText(b.sourcePart);
    if (b.hasMask) s += Fmt(" mask at (%d,%d) ", b.maskOrigin.x, b.maskOrigin.y) + PartText(b.maskPart);
    return s;
  }
  std::string operator()(const ClipRectBody& b) const {
    return b.hasRect ? "rect=" + RectText(b.rect) : std::string("clip path");
  }
  std::string operator()(const PenBody& b) const {
    std::string s = Fmt("penflags=0x%04x mitre=%d width=%d colour=%s", b.penFlags, b.mitreLimit, b.width,
                        Colour(b.color).c_str());
    if (!b.dashes.empty()) {
      s += Fmt(" dashes=%zu:", b.dashes.size());
      // At most eight dashes are listed; the total before the colon shows when there are more.
      for (size_t i = 0; i < b.dashes.size() && i < 8; ++i) s += Fmt(" %d", b.dashes[i]);
    }
    return s;
  }
  std::string operator()(const BrushBody& b) const {
    switch (b.brushKind) {
      case kBrushSolid: return "solid " + Colour(b.color1);
      case kBrushHatch: return Fmt("hatch style=%u ", b.style) + Colour(b.color1) + " on " + Colour(b.color0);
      case kBrushPattern: return "pattern " + PartText(b.pattern);
      default: return Fmt("kind=%u", b.brushKind);
    }
  }
  std::string operator()(const TextColorBody& b) const { return Colour(b.color); }
  std::string operator()(const MixBody& b) const { return Fmt("mix=0x%04x", b.mix); }
};

// The glyph bitmaps a reader keeps (ids 1 to 2,001): restarted by every
// settings record (a new document or settings section brings a new store)
// and, when the settings say pages are self-contained, by every page start.
// Before the first settings record (a page file's stream) what the store
// holds is not known, and references are not checked.
class KeptGlyphs {
 public:
  // A problem the record shows against the store, or "".
  std::string Follow(const SpoolRecord& rec) {
    // The self-contained flag has to be taken here, because later page starts depend on it. From
    // this record on, references are checked.
    if (const auto* s = std::get_if<SettingsBody>(&rec.body)) {
      selfContained_ = jsr::View(s->record).U16(jsr::kSelfContained) == 1;
      known_ = true;
      Clear();
    } else if (rec.kind == RecPageStart) {
      if (selfContained_) Clear();
    } else if (const auto* m = std::get_if<MonoBitmapBody>(&rec.body)) {
      // A positive length stores a bitmap under its id, a negative one refers to a stored bitmap,
      // and zero does neither. The id test also keeps the index inside kept_.
      if (m->bodyLength > 0) {
        if (m->objectId >= 1 && m->objectId < kIds) kept_[m->objectId] = true;
      } else if (m->bodyLength < 0 && known_) {
        const int32_t id = m->ReferencedId();
        // The range test comes first because it guards the index. With self-contained pages, id 5
        // defined on page 1 and referenced on page 2 without a new definition is reported as not
        // kept on this page.
        if (id < 1 || id >= kIds || !kept_[size_t(id)])
          return Fmt("glyph id %d is not kept%s", id, selfContained_ ? " on this page" : "");
      }
    }
    return "";
  }

 private:
  // One more than the highest id, so that an id indexes kept_ directly; slot 0 stays false.
  static constexpr int32_t kIds = 2002;
  void Clear() { kept_.assign(kIds, false); }
  std::vector<bool> kept_ = std::vector<bool>(kIds, false);
  bool selfContained_ = false;
  bool known_ = false;
};

}  // namespace

DumpSummary DumpStream(std::span<const uint8_t> stream, std::ostream& out, size_t base) {
  DumpSummary sum;
  SpoolStreamReader reader(stream);
  SpoolRecord rec;
  KeptGlyphs glyphs;
  for (;;) {
    auto step = reader.Next(&rec);
    if (step == SpoolStreamReader::Step::End) break;
    if (step == SpoolStreamReader::Step::Unknown) {
      ++sum.unknown;
      out << Fmt("%08zx  unrecognised byte 0x%02x\n", base + rec.offset, rec.kind);
      continue;
    }
    if (step == SpoolStreamReader::Step::Truncated) {
      sum.truncated = true;
      const char* name = KindName(rec.kind);
      // A zero length here means the size is not known. Otherwise both figures count from the
      // start of the record: at offset 100 of a 150-byte stream, an 80-byte record needs 80 with
      // 50 left. The base is added to the printed offset alone.
      if (rec.length)
        out << Fmt("%08zx  %s runs past the end: needs %zu bytes, %zu left\n", base + rec.offset, name,
                   rec.length, stream.size() - rec.offset);
      else
        out << Fmt("%08zx  %s runs past the end: its length fields are cut off\n", base + rec.offset, name);
      break;
    }
    ++sum.records;
    if (rec.kind == RecPageStart) ++sum.pages;
    std::string fields = std::visit(Describe{}, rec.body);
    // Follow has to run even for a record that already has a problem, since it keeps the store up
    // to date. The reader's own problem wins, so a record shows one problem and counts once.
    if (std::string kept = glyphs.Follow(rec); !kept.empty() && rec.problem.empty()) rec.problem = kept;
    // The fields are streamed outside Fmt because they can be longer than its buffer. With base
    // 968, a record at stream offset 0 is listed at 000003c8.
    out << Fmt("%08zx  %-18s flags=0x%02x len=%-6zu ", base + rec.offset, KindName(rec.kind), rec.flags, rec.length)
        << fields;
    if (!rec.problem.empty()) {
      ++sum.problems;
      out << "  [" << rec.problem << "]";
    }
    out << "\n";
  }
  out << Fmt("%zu pages, %zu records", sum.pages, sum.records);
  if (sum.unknown) out << Fmt(", %zu unrecognised bytes", sum.unknown);
  if (sum.problems) out << Fmt(", %zu inconsistent records", sum.problems);
  if (sum.truncated) out << ", a record runs past the end";
  out << "\n";
  return sum;
}

}  // namespace zv::spoolstream
