#include "engine/stream/band_code.h"

#include <cstring>
#include <vector>

#include "platform/base/debug_output.h"

namespace zvstream {

using namespace immd;

ImmdStatus BuildClearIndexColor(Heap& h, BandCommandList* l) {
  CBandCommand* c = h.New<CClearIndexColorCommand>();
  if (!c) return IMMD_NO_MEMORY;
  if (AppendBandCommand(h, l, c) != IMMD_OK) {
    h.Delete(c);
    return IMMD_NO_MEMORY;
  }
  l->byteTotal += 4;
  l->lastRectangle = nullptr;
  return IMMD_OK;
}

namespace {
inline uint32_t Pad4(uint32_t n) { return (n + 3) & ~3u; }
inline uint32_t W(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return ((b0 & 0xFF) << 24) | ((b1 & 0xFF) << 16) | ((b2 & 0xFF) << 8) | (b3 & 0xFF);
}
inline uint32_t W2(uint32_t b0, uint32_t b1, uint32_t h) { return W(b0, b1, h >> 8, h); }
}  // namespace

uint32_t StreamSize(const CBandCommand* c) {
  switch (c->Id()) {
    case 181: return 8;  // the scale phase is Mask2 on the stream
    case 130:
    case 146:
    case 131:
    case 193:
    case 194: {
      // The core's host-side image commands share these ids; they have no
      // band code form.
      auto* sc = dynamic_cast<const CStreamCommand*>(c);
      return sc ? sc->StreamBytes() : 0;
    }
    case 132: case 133: case 135: case 139: case 141: case 142: case 148: case 149: case 157: case 160:
    case 163: case 164: case 165: case 166: case 167: case 168: case 169: case 171: case 172: case 174:
    case 180: case 183: case 184: case 185: case 186: case 187: case 188: case 189: case 190: case 208:
    case 255:
      return static_cast<uint32_t>(c->Size());
    default:
      // A command of the core without a band code form (the encoder answers
      // "not supported" and writes nothing): it takes no room, so a band's
      // announced length stays the bytes it is sent with.
      return 0;
  }
}

const char* CommandName(const CBandCommand* c) {
  switch (c->Id()) {
    case 160: return "LogicalFunc";
    case 180: return "Mask1";
    case 181: return "Mask2";
    case 163: return "PutPattern";
    case 164: return "ClearPattern";
    case 165: return "Background";
    case 168: case 169: case 185: case 186: return "PatternColor";
    case 166: case 167: case 183: case 184: return "ImageColor";
    case 171: return "PutIndexColor";
    case 172: return "ClearIndexColor";
    case 130: return "Image";
    case 146: return "ScaledImage";
    case 131: return "Bitmap";
    case 193: return "PutImage";
    case 194: return "ClearImage";
    case 141: case 132: return "Lset";
    case 139: return "Vset";
    case 148: case 157: return "CMPLset";
    case 149: case 133: return "Rectangle";
    case 142: return "Rectset";
    case 187: return "AlphaBlend";
    case 188: return "ConstAlphaBlend";
    case 189: case 190: return "AlphaBlendTable";
    case 135: return "BandEnd";
    case 208: return "CodeSeparator";
    case 255: return "Termination";
    case 174: return "PageSpace";
    default: return "Unknown";
  }
}

ImmdStatus EncodeCommand(CodeWriter& w, const CBandCommand* c) {
  const int id = c->Id();
  ImmdStatus st = IMMD_OK;
  auto put = [&](uint32_t v) {
    if (st == IMMD_OK) st = PutCodeWord(w, v);
  };
  auto pad = [&](uint32_t n) {
    if (st == IMMD_OK && (n & 3)) st = PutCodeZeros(w, 4 - (n & 3));
  };
  auto byte = [&](uint8_t b) {
    if (st == IMMD_OK) st = PutCodeByte(w, b);
  };
  switch (id) {
    case 130: case 146: case 131: case 193: case 194: {
      auto* sc = dynamic_cast<const CStreamCommand*>(c);
      return sc ? sc->Encode(w) : IMMD_NOT_SUPPORTED;
    }
    case 160: put(W(0xA0, static_cast<const CLogicalFuncCommand*>(c)->code, 0, 0)); break;
    case 180: put(W(0xA1, static_cast<const CBitPhaseCommand*>(c)->phase, 0, 0)); break;
    case 181: {
      auto* p = static_cast<const CScalePhaseCommand*>(c);
      put(W2(0xB1, 0, static_cast<uint32_t>(p->py)));
      put(static_cast<uint32_t>(p->px));
      break;
    }
    case 163: {
      auto* p = static_cast<const CPutPatternCommand*>(c);
      if (p->phase > 255) {
        put(W2(0xB3, 0, p->id));
        put(p->phase);
      } else {
        put(W2(0xA3, p->phase, p->id));
      }
      break;
    }
    case 164: put(0xA4000000u); break;
    case 165: {
      auto* p = static_cast<const CBackgroundCommand*>(c);
      put(W2(0xA5, p->selector ? 0xFF : 0x00, p->flag ? 0xFFFF : 0));
      break;
    }
    case 166: case 167: case 168: case 169: {
      const uint32_t v = static_cast<const CColorCommand*>(c)->color;
      put(W(static_cast<uint32_t>(id), v, v >> 8, v >> 16));
      break;
    }
    case 183: case 184: case 185: case 186: {
      const uint32_t v = static_cast<const CColorCommand*>(c)->color;
      const uint32_t pattern = id >= 185 ? 1 : 0;
      const uint32_t second = (id == 184 || id == 186) ? 1 : 0;
      put(W(0xB7, pattern, second, 0));
      put(W(v, v >> 8, v >> 16, v >> 24));
      break;
    }
    case 171: {
      uint32_t pid = static_cast<const CPutIndexColorCommand*>(c)->paletteId;
      if (w.space == 1) pid &= 0x7FFF;
      put(W2(0xAB, 0, pid));
      break;
    }
    case 172: put(0xAC000000u); break;
    case 141: case 132: {
      auto* p = static_cast<const CLsetCommand*>(c);
      put(W2(static_cast<uint32_t>(id == 141 ? 0x8D : 0x84), 0, p->count));
      const bool shortRuns = id == 141;
      for (uint32_t i = 0; i < p->count && st == IMMD_OK; ++i) {
        const LsetRun& r = p->buffer->runs[i];
        byte(static_cast<uint8_t>(r.x >> 8));
        byte(static_cast<uint8_t>(r.x));
        byte(static_cast<uint8_t>(r.row));
        if (shortRuns) {
          byte(static_cast<uint8_t>(r.length));
        } else {
          byte(0);
          byte(static_cast<uint8_t>(r.length >> 8));
          byte(static_cast<uint8_t>(r.length));
        }
      }
      pad(p->count * (shortRuns ? 4 : 6));
      break;
    }
    case 139: {
      auto* p = static_cast<const CVsetCommand*>(c);
      put(W2(0x8B, 0, p->count));
      for (uint32_t i = 0; i < p->count; ++i) {
        const VsetRun& r = p->buffer->runs[i];
        put(W(r.x >> 8, r.x, r.firstRow, r.rows));
      }
      break;
    }
    case 148: case 157: {
      auto* p = static_cast<const CCMPLsetCommand*>(c);
      const uint32_t n = p->Entries();
      put(W2(static_cast<uint32_t>(id == 148 ? 0x94 : 0x9D), p->firstRow, n));
      for (uint32_t i = 0; i < n && st == IMMD_OK; ++i) {
        const CmplsetEntry& e = p->entries[i];
        byte(static_cast<uint8_t>(e.x >> 8));
        byte(static_cast<uint8_t>(e.x));
        if (id == 148) byte(static_cast<uint8_t>(e.length >> 8));
        byte(static_cast<uint8_t>(e.length));
      }
      pad(n * (id == 148 ? 4 : 3));
      break;
    }
    case 149: {
      auto* p = static_cast<const CRectangleCommand*>(c);
      put(W2(0x95, p->width, p->x));
      break;
    }
    case 133: {
      auto* p = static_cast<const CRectangleCommand*>(c);
      put(W2(0x85, p->row, p->x));
      put(W(p->width >> 8, p->width, p->rows, 0));
      break;
    }
    case 142: {
      auto* p = static_cast<const CRectsetCommand*>(c);
      put(W2(0x8E, 0, p->count));
      for (uint32_t i = 0; i < p->count && st == IMMD_OK; ++i) {
        const RectsetEntry& r = p->buffer->rects[i];
        const uint8_t b[6] = {static_cast<uint8_t>(r.x0 >> 8), static_cast<uint8_t>(r.x0),
                              static_cast<uint8_t>(r.x1 >> 8), static_cast<uint8_t>(r.x1), r.y0, r.y1};
        st = PutCodeBytes(w, b, 6);
      }
      pad(p->count * 6);
      break;
    }
    case 187: put(W2(0xBB, 0, static_cast<const CAlphaBlendCommand*>(c)->mode == 1 ? 0xFFFF : 0)); break;
    case 188: put(W(0xBC, 0, 0, static_cast<const CConstAlphaBlendCommand*>(c)->alpha)); break;
    case 189: case 190: {
      const BlendDesc& d = static_cast<const CAlphaBlendTableCommand*>(c)->desc;
      put(W(static_cast<uint32_t>(id == 189 ? 0xBD : 0xBE), d.value, d.low[0], d.high[0]));
      put(W(d.low[1], d.high[1], d.low[2], d.high[2]));
      break;
    }
    case 135: put(0x87000000u); break;
    case 174: put(0xAE000000u); break;
    case 255: return 0xFFFF;
    case 208: return IMMD_OK;  // sections are opened by the band encoder
    default: return IMMD_NOT_SUPPORTED;
  }
  return st;
}

// ------------------------------------------------------------------ resources

namespace {

uint32_t PatternDataBytes(const PatternEntry& e) {
  const uint32_t px = static_cast<uint32_t>(e.width) * static_cast<uint32_t>(e.height);
  switch (e.format) {
    case 1: return px / 8;
    case 24:
    case 124: return px * 4;
    case 8: return Pad4(px);
    case 254: return Pad4(px * 2);
    default: return 0;
  }
}

// The table's entry 0 is its empty entry ("no pattern"): it has no tile and
// is not written.
bool Written(const PatternEntry* e) { return e && e->data && e->width > 0 && e->height > 0 && e->format; }

// Bytes of the pattern records from entry `from` on.
uint32_t PatternBytes(const CPatternTable& t, uint16_t from = 1) {
  uint32_t total = 0;
  for (uint16_t i = from < 1 ? 1 : from; i < t.Count(); ++i) {
    const PatternEntry* e = t.GetEntry(i);
    if (Written(e)) total += Pad4(PatternDataBytes(*e)) + 8;
  }
  return total;
}

uint32_t ImageTableBytes(const ImmdImageTable& t) {
  uint32_t total = 0;
  for (const ImmdImageTable::Node* n = t.first; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i) total += 4 + 4u * n->entries[i].count;
  return total;
}

// Pattern data on the stream: one-bit tiles as whole bytes per pixel row
// run (width x height / 8 bytes), the others row by row without row padding.
ImmdStatus WritePatternData(CodeWriter& w, const PatternEntry& e) {
  const uint32_t total = PatternDataBytes(e);
  const uint8_t* data = e.data;
  uint32_t rowBytes;
  switch (e.format) {
    case 1: rowBytes = static_cast<uint32_t>(e.width) / 8; break;
    case 24:
    case 124: rowBytes = static_cast<uint32_t>(e.width) * 4; break;
    case 8: rowBytes = static_cast<uint32_t>(e.width); break;
    default: rowBytes = static_cast<uint32_t>(e.width) * 2; break;
  }
  const uint32_t stride = e.rowBytes > 0 ? static_cast<uint32_t>(e.rowBytes) : rowBytes;
  uint32_t written = 0;
  for (int32_t y = 0; y < e.height && written < total; ++y) {
    const uint32_t take = rowBytes < total - written ? rowBytes : total - written;
    if (ImmdStatus st = PutCodeBytes(w, data + static_cast<size_t>(y) * stride, take)) return st;
    written += take;
  }
  return PutCodeZeros(w, Pad4(total) - written);
}

}  // namespace

uint32_t ResourceBytes(StreamState& s, ImmdEngine* e) {
  return ImageCacheResourceBytes(e->heap, s.cache) + (e->patterns ? PatternBytes(*e->patterns) : 0) + (e->imageTable ? ImageTableBytes(*e->imageTable) : 0);
}

namespace {

// The pattern records of entries `from` to the table's end, in id order.
ImmdStatus WritePatternRecords(CodeWriter& w, const CPatternTable* t, uint16_t from, bool longHeaders) {
  ImmdStatus st = IMMD_OK;
  for (uint16_t i = from < 1 ? 1 : from; t && i < t->Count() && st == IMMD_OK; ++i) {
    const PatternEntry* p = t->GetEntry(i);
    if (!Written(p)) continue;
    uint16_t id = p->id;
    const uint32_t flag = (id & 0xC000) == 0x8000 ? 1 : 0;
    if (flag && t->Space() == 1) id = static_cast<uint16_t>((id & 0x3FFF) | 0x4000);
    if (longHeaders && p->width > 255) {
      st = PutCodeWord(w, W2(0xB2, flag, static_cast<uint32_t>(p->height)));
      if (st == IMMD_OK) st = PutCodeWord(w, (static_cast<uint32_t>(id) << 16) | (static_cast<uint32_t>(p->width) & 0xFFFF));
    } else {
      // Tiles wider than the short header's byte are refused where they are
      // made (the engine's tile limit); the writer never truncates a field.
      st = PutCodeWord(w, W2(0xA2, static_cast<uint32_t>(p->width), static_cast<uint32_t>(p->height)));
      if (st == IMMD_OK) st = PutCodeWord(w, W2(id >> 8, id, flag));
    }
    if (st == IMMD_OK) st = WritePatternData(w, *p);
  }
  return st;
}

// Patterns stored after the page's resource section went out (a screen set
// after a band step): a further section holding only them, before the next
// band that is encoded, so no PutPattern names a pattern the printer lacks.
ImmdStatus SendLatePatterns(StreamState& s, ImmdEngine* e, uint16_t n) {
  const CPatternTable* t = e->patterns;
  if (!t || t->Count() <= s.patternsSent) return IMMD_OK;
  const uint16_t from = s.patternsSent;
  s.patternsSent = t->Count();
  const uint32_t bytes = PatternBytes(*t, from);
  if (bytes == 0) return IMMD_OK;
  CodeWriter& w = s.writer;
  w.band = n;
  if (ImmdStatus st = CallHost(w, kAnnounce, n, nullptr, bytes + 4)) return st;
  const ImmdStatus st = WritePatternRecords(w, t, from, (e->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0);
  const ImmdStatus closed = FlushCodeBlock(w, 2);
  return st ? st : closed;
}

}  // namespace

ImmdStatus SendResources(StreamState& s, ImmdEngine* e, uint16_t n) {
  if (s.resourcesSent) return SendLatePatterns(s, e, n);
  s.resourcesSent = 1;
  s.patternsSent = e->patterns ? e->patterns->Count() : 0;
  const uint32_t bytes = ResourceBytes(s, e);
  if (bytes == 0) return IMMD_OK;
  CodeWriter& w = s.writer;
  w.band = n;
  if (ImmdStatus st = CallHost(w, kAnnounce, n, nullptr, bytes + 4)) return st;
  ImmdStatus st = WriteImageCacheResources(w, s.cache);
  if (st == IMMD_OK) st = WritePatternRecords(w, e->patterns, 1, (e->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0);
  if (e->imageTable && st == IMMD_OK) {
    uint32_t index = 0;
    for (const ImmdImageTable::Node* node = e->imageTable->first; node && st == IMMD_OK; node = node->next)
      for (uint16_t i = 0; i < node->used && st == IMMD_OK; ++i, ++index) {
        const ImmdImageTable::Entry& entry = node->entries[i];
        st = PutCodeWord(w, W2(0xAA, entry.count - 1u, index));
        for (uint16_t k = 0; k < entry.count && st == IMMD_OK; ++k) {
          const uint32_t v = entry.values[k];
          st = PutCodeWord(w, W(v, v >> 8, v >> 16, v >> 24));
        }
      }
  }
  const ImmdStatus closed = FlushCodeBlock(w, 2);
  // A cached image goes to the printer once for the job, but only once it
  // got there: after a failed section it is sent again on the next page.
  if (st == IMMD_OK && closed == IMMD_OK) MarkImageCacheSent(s.cache);
  return st ? st : closed;
}

ImmdStatus SendPageHeader(StreamState& s, ImmdEngine* e, uint16_t n) {
  CodeWriter& w = s.writer;
  w.band = n;
  if (ImmdStatus st = CallHost(w, kAnnounce, n, nullptr, 8)) return st;
  const uint32_t lastX = static_cast<uint32_t>(e->pageWidth - 1);
  if (ImmdStatus st = PutCodeWord(w, W2(0x8C, 0, lastX))) return st;
  return FlushCodeBlock(w, 2);
}

// ------------------------------------------------------------------- one band

ImmdStatus EncodeBand(StreamState& s, ImmdEngine* e, uint16_t n, CBandRecord* r, int32_t pageKind) {
  BandCommandList* list = r->list;
  BuildTermination(e->heap, list);  // without memory the list is encoded without it
  list->bandNumber = n;
  ImmdStatus first = IMMD_OK;
  first = SendResources(s, e, n);

  // Sections: the list's own separator (kinds 0, 1, 8, 9) opens the first
  // one; a new one opens after every command that takes the open section to
  // the limit. Lengths of closed sections are exact; the last section's
  // length is known only on kinds 0 and 1 (the others announce it as 0 + 4).
  struct Cut {
    uint32_t after;   // index of the command that crossed the limit
    uint32_t length;  // length of the section this cut opens
  };
  std::vector<Cut> cuts;
  uint32_t headLength = 0;  // length of the list's own first section
  {
    uint32_t running = 0, start = 0, index = 0;
    bool open = false;     // a section whose length is still to be filled
    bool headOpen = false; // that section is the list's own first one
    list->ForEach([&](CBandCommand* c) {
      if (c->Id() == 208 && index == 0) {
        open = true;
        headOpen = true;
      }
      running += StreamSize(c);
      const uint32_t d = running - start;
      if (d >= kSegmentLimit) {
        if (open) {
          if (headOpen) headLength = d;
          else cuts.back().length = d;
        }
        start = running;
        cuts.push_back(Cut{index, 0});
        open = true;
        headOpen = false;
      }
      ++index;
    });
    if ((pageKind == 0 || pageKind == 1) && open) {
      if (headOpen) headLength = running - start;
      else cuts.back().length = running - start;
    }
  }

  CodeWriter& w = s.writer;
  w.band = list->bandNumber;
  // A list that does not open with a separator (kinds 2 to 7) sends its first
  // section unannounced; a later separator closes it with its checksum.
  w.firstSeparator = 1;
  ImmdStatus st = IMMD_OK;
  size_t nextCut = 0;
  uint32_t index = 0;
  bool stopped = false;
  auto separator = [&](uint32_t length) -> ImmdStatus {
    if (w.firstSeparator) {
      w.firstSeparator = 0;
    } else if (ImmdStatus f = FlushCodeBlock(w, 2)) {
      return f;
    }
    return CallHost(w, kAnnounce, w.band, nullptr, length + 4);
  };
  list->ForEach([&](CBandCommand* c) {
    if (stopped) return;
    if (DebugOutputEnabled()) {
      char line[32];
      const char* name = CommandName(c);
      const size_t n = std::strlen(name);
      std::memcpy(line, name, n);
      line[n] = '\n';
      line[n + 1] = 0;
      OutputDebugStringA(line);
    }
    ImmdStatus r2;
    if (c->Id() == 208 && index == 0) {
      r2 = separator(headLength);
    } else {
      if (index == 0) w.firstSeparator = 0;
      r2 = EncodeCommand(w, c);
    }
    if (r2 == IMMD_OK && nextCut < cuts.size() && cuts[nextCut].after == index) {
      r2 = separator(cuts[nextCut].length);
      ++nextCut;
    }
    ++index;
    if (r2 == IMMD_NOT_SUPPORTED) {
      // Nothing was written for it: the band goes on (its sections keep
      // their announced lengths) and the page reports the command.
      if (st == IMMD_OK) st = r2;
    } else if (r2 != IMMD_OK) {
      stopped = true;
      if (st == IMMD_OK && r2 != 0xFFFF) st = r2;
    }
  });
  const ImmdStatus closed = FlushCodeBlock(w, 2);
  if (first) return first;
  return st ? st : closed;
}

}  // namespace zvstream
