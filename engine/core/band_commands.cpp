// Band command lists, builders, rectangle merging and command execution.
#include "engine/core/band_commands.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/paint8.h"
#include "engine/core/rop.h"

namespace immd {

// -------------------------------------------------------------------- the list

namespace {

// The arena's chunks grow from about a page to 64 KiB: a band with a few
// commands takes little, a band with thousands few chunks.
constexpr size_t kChunkHeader = (sizeof(CommandArenaChunk) + 15) & ~size_t{15};
// Header and room together come to 4064 bytes, so the first chunk stays 32 bytes under 4096.
constexpr size_t kFirstChunk = 4096 - kChunkHeader - 32;
constexpr size_t kLargestChunk = 64 * 1024;

// Bump allocation: arenaNext is rounded up to align, which must be a power of two, and then moved
// past the object. Nothing is given back singly; the memory lives until DeleteCommandList frees
// the chunks. Returns nullptr when the heap has no chunk to give, and the list is then unchanged.
void* ArenaTake(Heap& h, BandCommandList* l, size_t size, size_t align) {
  auto fits = [&] {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(l->arenaNext) + (align - 1)) & ~uintptr_t{align - 1};
    return l->arenaNext && at + size <= reinterpret_cast<uintptr_t>(l->arenaEnd);
  };
  if (!fits()) {
    // Room doubles from the newest chunk up to the cap. If the header takes 16 bytes, the rooms
    // run 4048, 8096, 16192, 32384, 64768 and then 65536 from there on.
    size_t room = l->arena ? l->arena->size * 2 : kFirstChunk;
    if (room > kLargestChunk) room = kLargestChunk;
    // A request above the cap still gets a chunk of its own size. Adding align covers the worst
    // padding, so the object surely fits after rounding and the code below needs no second check.
    if (room < size + align) room = size + align;
    auto* chunk = static_cast<CommandArenaChunk*>(h.AllocPoolChunk(kChunkHeader + room));
    if (!chunk) return nullptr;
    // The newest chunk goes to the head, because its size drives the next doubling. What was left
    // at the end of the previous chunk stays unused.
    chunk->next = l->arena;
    chunk->size = room;
    l->arena = chunk;
    l->arenaNext = reinterpret_cast<unsigned char*>(chunk) + kChunkHeader;
    l->arenaEnd = l->arenaNext + room;
  }
  // Computed again because arenaNext may now point into a new chunk. For example, 0x1005 with
  // align 8 gives 0x1008, and a 24-byte object moves arenaNext to 0x1020.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(l->arenaNext) + (align - 1)) & ~uintptr_t{align - 1};
  l->arenaNext = reinterpret_cast<unsigned char*>(at + size);
  return reinterpret_cast<void*>(at);
}

// A command of the list: carved out of the list's arena (zeroed memory, as
// the heap gives), or from the heap when there is no list to hold it.
template <class T, class... A>
T* NewCommand(Heap& h, BandCommandList* l, A&&... args) {
  // Without a list the command still gets made, on the heap, so that Append can destroy it and
  // report the bad argument in one place.
  if (!l) return h.New<T>(std::forward<A>(args)...);
  // Most carves make no heap allocation, so the heap is asked here whether the command may be made
  // at all.
  if (!h.Admit()) return nullptr;
  void* p = ArenaTake(h, l, sizeof(T), alignof(T));
  if (!p) return nullptr;
  T* c = new (p) T(std::forward<A>(args)...);
  // DestroyCommand chooses the way of release by this flag. Without it, a pointer into the middle
  // of a chunk would be handed to the heap.
  c->inArena = true;
  return c;
}

// Releases a command that is in no list (or the list being deleted).
void DestroyCommand(Heap& h, CBandCommand* c) {
  // An arena command only has its destructor run, which lets it release a buffer it owns; its
  // bytes stay taken until the chunk goes. A heap command is destroyed and freed together.
  if (!c) return;
  if (c->inArena) {
    c->~CBandCommand();
  } else {
    h.Delete(c);
  }
}

}  // namespace

// Makes a list with one empty block, and for page kinds 0, 1, 8 and 9 puts a separator first,
// followed by a page space command when space is 1. On failure everything built so far is released
// and nullptr is returned.
BandCommandList* CreateCommandList(Heap& heap, int32_t pageKind, int32_t space, uint16_t bandIndex) {
  BandCommandList* l = heap.New<BandCommandList>();
  if (!l) return nullptr;
  l->first = l->last = static_cast<CommandBlock*>(heap.Alloc(sizeof(CommandBlock)));
  if (!l->first) {
    // No command, block or arena chunk exists yet, so deleting the list object alone is enough.
    heap.Delete(l);
    return nullptr;
  }
  l->bandNumber = bandIndex;
  if (pageKind == 0 || pageKind == 1 || pageKind == 8 || pageKind == 9) {
    auto* sep = NewCommand<CCodeSeparatorCommand>(heap, l);
    if (!sep || AppendBandCommand(heap, l, sep) != IMMD_OK) {
      // A command that failed to append is in no block, so DeleteCommandList would not reach it.
      // It must be destroyed first, because its memory lies in the arena that DeleteCommandList
      // frees.
      DestroyCommand(heap, sep);
      DeleteCommandList(heap, l);
      return nullptr;
    }
    l->separator = sep;
    if (space == 1) {
      auto* ps = NewCommand<CPageSpaceCommand>(heap, l);
      if (!ps || AppendBandCommand(heap, l, ps) != IMMD_OK) {
        DestroyCommand(heap, ps);
        DeleteCommandList(heap, l);
        return nullptr;
      }
      // AppendBandCommand keeps no byte count, so the size of the page space command is added by
      // hand. The separator adds nothing to byteTotal.
      l->byteTotal += 4;
    }
  }
  return l;
}

// Takes a null list. Commands and blocks go first and the arena last, since arena commands are
// objects inside the chunks and their destructors must run while that memory still exists.
void DeleteCommandList(Heap& heap, BandCommandList* list) {
  if (!list) return;
  CommandBlock* b = list->first;
  while (b) {
    // The link is read before the block that holds it is freed; the chunk loop below does the
    // same.
    CommandBlock* next = b->next;
    for (uint16_t i = 0; i < b->count; ++i) DestroyCommand(heap, b->commands[i]);
    heap.Free(b);
    b = next;
  }
  CommandArenaChunk* chunk = list->arena;
  while (chunk) {
    CommandArenaChunk* next = chunk->next;
    heap.Free(chunk);
    chunk = next;
  }
  heap.Free(list);
}

// The bare append: it stores the pointer and touches neither byteTotal, lastRectangle nor
// hasDrawing. On failure the list is unchanged and the command still belongs to the caller, who
// must destroy it.
ImmdStatus AppendBandCommand(Heap& heap, BandCommandList* list, CBandCommand* command) {
  CommandBlock* b = list->last;
  // A block takes 1000 commands. A new one relies on the heap giving zeroed memory, so that its
  // count starts at 0 and its next link is null.
  if (!b || b->count >= 1000) {
    CommandBlock* nb = static_cast<CommandBlock*>(heap.Alloc(sizeof(CommandBlock)));
    if (!nb) return IMMD_NO_MEMORY;
    if (b) {
      b->next = nb;
    } else {
      list->first = nb;
    }
    list->last = b = nb;
  }
  b->commands[b->count++] = command;
  return IMMD_OK;
}

// Walks the blocks and takes each count off the index. With blocks of 1000 and 600 commands, index
// 1500 becomes 500 in the second block; an index past the end gives nullptr. The cost grows with
// the number of blocks.
CBandCommand* BandCommandList::At(uint32_t index) const {
  for (CommandBlock* b = first; b; b = b->next) {
    if (index < b->count) return b->commands[index];
    index -= b->count;
  }
  return nullptr;
}

// -------------------------------------------------------------------- builders

namespace {

// Common end of most builders; it takes the command over whatever the result. The list is tested
// first, because a command made without a list came from the heap and has to be deleted here.
ImmdStatus Append(Heap& h, BandCommandList* l, CBandCommand* c, bool drawing) {
  if (!l) {
    DestroyCommand(h, c);
    return IMMD_BAD_ARGUMENT;
  }
  // Builders pass the result of NewCommand straight in, so a null command with a valid list means
  // that making it failed.
  if (!c) return IMMD_NO_MEMORY;
  if (AppendBandCommand(h, l, c) != IMMD_OK) {
    DestroyCommand(h, c);
    return IMMD_NO_MEMORY;
  }
  l->byteTotal += static_cast<uint32_t>(c->Size());
  // Any command added here ends rectangle merging. A later rectangle must not be folded into one
  // that was recorded before a change of color, pattern or operation, or before other drawing.
  l->lastRectangle = nullptr;
  if (drawing) l->hasDrawing = 1;
  return IMMD_OK;
}

}  // namespace

ImmdStatus BuildLogicalFunc(Heap& h, BandCommandList* l, uint8_t code) {
  return Append(h, l, NewCommand<CLogicalFuncCommand>(h, l, code), false);
}
ImmdStatus BuildPutPattern(Heap& h, BandCommandList* l, uint16_t id, uint16_t phase) {
  return Append(h, l, NewCommand<CPutPatternCommand>(h, l, phase, id), false);
}
ImmdStatus BuildBackground(Heap& h, BandCommandList* l, int pattern, int16_t flag) {
  // The selector is -1 for the pattern background and 0 for the image background;
  // CBackgroundCommand::Exec32 tests it against 0.
  return Append(h, l, NewCommand<CBackgroundCommand>(h, l, static_cast<int16_t>(pattern ? -1 : 0), flag), false);
}
ImmdStatus BuildPatternColor(Heap& h, BandCommandList* l, uint32_t color, int which, int alpha) {
  // Ids 168 and 169 are the plain pair and 185 and 186 the alpha pair, matching the cases in
  // CColorCommand. For example, which = 1 with alpha set gives 168 + 1 + 17 = 186.
  const int id = 168 + (which ? 1 : 0) + (alpha ? 17 : 0);
  return Append(h, l, NewCommand<CColorCommand>(h, l, static_cast<uint8_t>(id), color), false);
}
ImmdStatus BuildImageColor(Heap& h, BandCommandList* l, uint32_t color, int which, int alpha) {
  // Same scheme two lower: 166 and 167 for the plain pair, 183 and 184 for the alpha pair.
  const int id = 166 + (which ? 1 : 0) + (alpha ? 17 : 0);
  return Append(h, l, NewCommand<CColorCommand>(h, l, static_cast<uint8_t>(id), color), false);
}
ImmdStatus BuildPutIndexColor(Heap& h, CBandRecord* record, int32_t paletteId) {
  // The record remembers the palette last sent to its band, so a repeated selection adds no
  // command.
  if (record->paletteId == paletteId) return IMMD_OK;
  ImmdStatus st = Append(h, record->list,
                         NewCommand<CPutIndexColorCommand>(h, record->list, static_cast<uint16_t>(paletteId)), false);
  // Stored only on success. If it were set after a failed append, the next call would take the
  // palette as sent and images would be drawn with the wrong one.
  if (st == IMMD_OK) record->paletteId = paletteId;
  return st;
}
ImmdStatus BuildConstAlphaBlend(Heap& h, BandCommandList* l, uint8_t alpha) {
  return Append(h, l, NewCommand<CConstAlphaBlendCommand>(h, l, alpha), false);
}
ImmdStatus BuildAlphaBlend(Heap& h, BandCommandList* l, int16_t mode) {
  return Append(h, l, NewCommand<CAlphaBlendCommand>(h, l, mode), false);
}
ImmdStatus BuildAlphaBlendTable(Heap& h, BandCommandList* l, int which, const BlendDesc& d) {
  return Append(h, l, NewCommand<CAlphaBlendTableCommand>(h, l, which != 0, d), false);
}
ImmdStatus BuildBitPhase(Heap& h, BandCommandList* l, uint16_t phase) {
  return Append(h, l, NewCommand<CBitPhaseCommand>(h, l, phase), false);
}
ImmdStatus BuildScalePhase(Heap& h, BandCommandList* l, int32_t px, int32_t py) {
  return Append(h, l, NewCommand<CScalePhaseCommand>(h, l, px, py), false);
}
ImmdStatus BuildClearPattern(Heap& h, BandCommandList* l) {
  return Append(h, l, NewCommand<CClearPatternCommand>(h, l), false);
}
// The run commands take over their buffer only once they are in the list: a
// failed append leaves the buffer with the caller.
template <class C>
static ImmdStatus AppendTaking(Heap& h, BandCommandList* l, C* c) {
  if (!c) return IMMD_NO_MEMORY;
  const ImmdStatus st = Append(h, l, c, true);
  // The destructors free the buffer only when heap is set. Setting it after the append means that
  // a command destroyed on the failure path leaves the buffer alone, and the caller can still free
  // it.
  if (st == IMMD_OK) c->heap = &h;
  return st;
}

// The buffer is read for its flag and count before the list is checked, so it must not be null.
// The count is fixed here; runs added to the buffer afterwards would not be drawn.
ImmdStatus BuildLset(Heap& h, BandCommandList* l, HorizontalRunBuffer* buffer) {
  return AppendTaking(h, l,
                      NewCommand<CLsetCommand>(h, l, buffer->shortFlag != 0, static_cast<uint32_t>(buffer->count), buffer));
}
ImmdStatus BuildVset(Heap& h, BandCommandList* l, VerticalRunBuffer* buffer) {
  return AppendTaking(h, l, NewCommand<CVsetCommand>(h, l, static_cast<uint32_t>(buffer->count), buffer));
}
ImmdStatus BuildCMPLset(Heap& h, BandCommandList* l, uint8_t firstRow, int32_t count, CmplsetEntry* entries) {
  return AppendTaking(h, l, NewCommand<CCMPLsetCommand>(h, l, firstRow, count, entries));
}
ImmdStatus BuildRectset(Heap& h, BandCommandList* l, RectangleBuffer* buffer) {
  return AppendTaking(h, l, NewCommand<CRectsetCommand>(h, l, static_cast<uint32_t>(buffer->count), buffer));
}
ImmdStatus BuildBandEnd(Heap& h, BandCommandList* l) { return Append(h, l, NewCommand<CBandEndCommand>(h, l), false); }
ImmdStatus BuildTermination(Heap& h, BandCommandList* l) {
  // The termination adds no size.
  CBandCommand* c = NewCommand<CTerminationCommand>(h, l);
  // Goes to AppendBandCommand directly, since Append would add the command's size. The list must
  // therefore exist.
  if (!c) return IMMD_NO_MEMORY;
  if (AppendBandCommand(h, l, c) != IMMD_OK) {
    DestroyCommand(h, c);
    return IMMD_NO_MEMORY;
  }
  return IMMD_OK;
}

// Tries to widen the last rectangle of the list so that it also covers the new one. Returns -1
// when the new rectangle is absorbed and 0 when it needs a command of its own. Bottom and right
// edges are exclusive, and the sums are kept in 32 bits so that they don't wrap.
int MergeRectangle(CRectangleCommand* last, uint8_t r, uint16_t x, uint16_t w, uint16_t h, int32_t H) {
  const int32_t m = r + h;  // new bottom (exclusive)
  const int32_t g = x + w;  // new right (exclusive)
  if (!last->shortForm) {
    const int32_t R = last->row, X = last->x, W = last->width, HH = last->rows;
    // The new rectangle lies wholly inside the last one, so there is nothing to add.
    if (r >= R && x >= X && R + HH >= m && X + W >= g) return -1;
    // The reverse case: the new rectangle covers the last one, which simply takes over its bounds.
    if (X >= x && R >= r && m >= R + HH && g >= X + W) {
      last->row = r;
      last->x = x;
      last->width = w;
      last->rows = h;
      return -1;
    }
    // Same columns: the two join when they overlap or touch. Rows 10..14 followed by a rectangle
    // at row 15 with 5 rows give m = 20 and rows = 15 + 5 - 10 = 10. The second test handles
    // growth upwards, where the old bottom edge stays and the top moves to r.
    if (x == X && w == W) {
      if (r >= R && R + HH >= r && R + HH < m) {
        last->rows = static_cast<uint16_t>(r + h - R);
        return -1;
      }
      if (m >= R && R + HH >= m && r <= R) {
        last->row = r;
        last->rows = static_cast<uint16_t>(HH + R - r);
        return -1;
      }
    }
    // Same rows: the same joining sideways. X = 100, W = 50 and a new x = 150, w = 20 give a width
    // of 70. Shapes that differ in both directions are not joined, since their union would not be
    // a rectangle.
    if (r == R && h == HH) {
      if (x >= X && X + W >= x && X + W < g) {
        last->width = static_cast<uint16_t>(x + w - X);
        return -1;
      }
      if (g >= X && X + W >= g && x <= X) {
        last->x = x;
        last->width = static_cast<uint16_t>(X + W - x);
        return -1;
      }
    }
    return 0;
  }
  // A short last rectangle stands for the full band height and holds no rows of its own worth
  // comparing. Only a new rectangle that would qualify for the short form may join it, so just the
  // columns remain to be checked.
  if (!(w < 256 && (h & 0xFF) == (H & 0xFF))) return 0;
  const int32_t X = last->x, W = last->width;
  // The joined width must stay below 256, the limit of the short form. X = 0, W = 200 with x =
  // 200, w = 50 joins to 250; with w = 60 the right edge is 260 and a separate command is made.
  if (x >= X && X + W >= x && X + W < g && g - X <= 255) {
    last->width = static_cast<uint16_t>(x + w - X);
    return -1;
  }
  if (g >= X && X + W >= g && x <= X && X + W - x < 256) {
    last->x = x;
    last->width = static_cast<uint16_t>(X + W - x);
    return -1;
  }
  return 0;
}

// Unlike the builders that go through Append, it sets lastRectangle to the new command, so a run
// of rectangles with nothing between them can collapse into one. A merge leaves byteTotal as it
// is, because no command is added.
ImmdStatus BuildRectangle(Heap& hp, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint16_t rows,
                          int32_t bandHeight, uint32_t optionFlags) {
  if (!l) return IMMD_BAD_ARGUMENT;
  if (l->lastRectangle && MergeRectangle(l->lastRectangle, row, x, width, rows, bandHeight) == -1) return IMMD_OK;
  // The short form needs the option, a width below 256 and rows equal to the band height in the
  // low byte. A band of 256 rows and a rectangle of 256 rows both mask to 0 and match.
  const bool shortForm =
      width < 256 && (rows & 0xFF) == (bandHeight & 0xFF) && (optionFlags & IMMD_OPT_SHORT_RECTANGLE);
  auto* c = NewCommand<CRectangleCommand>(hp, l, shortForm, row, x, width, rows);
  if (!c) return IMMD_NO_MEMORY;
  if (AppendBandCommand(hp, l, c) != IMMD_OK) {
    DestroyCommand(hp, c);
    return IMMD_NO_MEMORY;
  }
  l->byteTotal += static_cast<uint32_t>(c->Size());
  l->lastRectangle = c;
  l->hasDrawing = 1;
  return IMMD_OK;
}

// ------------------------------------------------------------------ executions

uint16_t CLogicalFuncCommand::Exec32(BandSurface& s) {
  // The 32-bit and 8-bit paths keep separate operation entries; each execution sets the one its
  // own painters and white tests read.
  s.paint->ropCode = code;
  s.paint->rop = ropTable32[code];
  return 0;
}
uint16_t CLogicalFuncCommand::Exec8(BandSurface& s) {
  s.paint->ropCode = code;
  s.paint->rop8 = ropTable8[code];
  return 0;
}

// Loads a pattern into the paint state for the painters that follow. Form 0 counts a tile row in
// 32-bit units, the other forms in bytes. The state is written only after all checks pass, so a
// missing or unfit pattern leaves the earlier tile in place.
uint16_t CPutPatternCommand::Apply(BandSurface& s, int form) {
  BandPaintState& p = *s.paint;
  // Id 0 means no pattern. Clearing tileKind also matters to the white tests and to smooth
  // scaling, which both require it to be 0.
  if (id == 0) {
    p.tileBits = nullptr;
    p.tileWidth = p.tileHeight = p.tileRowUnits = 0;
    p.tileKind = 0;
    p.tileRowOrigin = 0;
    return 0;
  }
  PatternEntry* e = s.patterns ? s.patterns->GetEntry(id) : nullptr;
  if (!e || !e->data) return 0;
  int32_t units;
  int64_t rowBytes;  // bytes of one tile row that the painters walk
  if (form == 0) {
    // Marked patterns take one 32-bit unit per pixel, the others one per 32 pixels. An unmarked
    // tile 64 pixels wide has 2 units, or 8 bytes; one narrower than 32 gets 0 units and is turned
    // away below.
    units = (id & kPatternMarkMask) ? e->width : e->width / 32;
    rowBytes = 4 * static_cast<int64_t>(units);
  } else if (form == 1) {
    units = e->format == 1 ? e->width / 8 : (e->format == 254 ? e->width * 2 : e->width);
    rowBytes = units;
  } else {
    units = e->format == 1 ? e->width / 8 : e->width;
    rowBytes = units;
  }
  // A tile whose rows this band cannot walk inside its bits (narrower than a
  // row unit, or of another band depth's format) is treated as missing.
  if (units <= 0 || e->height <= 0 || rowBytes > e->rowBytes) return 0;
  p.tileBits = e->data;
  p.tileWidth = e->width;
  p.tileHeight = e->height;
  p.tileKind = e->format;
  p.tileRowOrigin = phase;
  p.tileRowUnits = units;
  return 0;
}

uint16_t CBackgroundCommand::Exec32(BandSurface& s) {
  if (selector != 0) {
    s.paint->tileOpaque = flag != 0 ? 1 : 0;
  } else {
    s.paint->imageOpaque = flag != 0 ? 1 : 0;
  }
  return 0;
}

// Plain colors are cut to 24 bits; the alpha colors of ids 183 to 186 keep their top byte. Other
// ids change nothing.
uint16_t CColorCommand::Exec32(BandSurface& s) {
  BandPaintState& p = *s.paint;
  switch (id) {
    case 166: p.imageColor = color & 0xFFFFFF; break;
    case 167: p.imageBackColor = color & 0xFFFFFF; break;
    case 168: p.patternColor = color & 0xFFFFFF; break;
    case 169: p.patternBackColor = color & 0xFFFFFF; break;
    case 183: p.imageAlphaColor = color; break;
    case 184: p.imageAlphaBackColor = color; break;
    case 185: p.patternAlphaColor = color; break;
    case 186: p.patternAlphaBackColor = color; break;
    default: break;
  }
  return 0;
}

// The grey is the low byte of the color. Ids 183 and 185 set their alpha to 255 whatever the color
// holds, while 184 and 186 take it from the top byte: 0x80000040 gives grey 0x40 with alpha 0x80.
uint16_t CColorCommand::Exec8(BandSurface& s) {
  BandPaintState& p = *s.paint;
  const uint8_t v = static_cast<uint8_t>(color & 0xFF);
  const uint8_t a = static_cast<uint8_t>(color >> 24);
  switch (id) {
    case 166: p.imageGrey = v; break;
    case 167: p.imageBackGrey = v; break;
    case 168: p.patternGrey = v; break;
    case 169: p.patternBackGrey = v; break;
    case 183: p.imageAlphaGrey = v; p.imageAlphaGreyA = 255; break;
    case 184: p.imageAlphaBackGrey = v; p.imageAlphaBackGreyA = a; break;
    case 185: p.patternAlphaGrey = v; p.patternAlphaGreyA = 255; break;
    case 186: p.patternAlphaBackGrey = v; p.patternAlphaBackGreyA = a; break;
    default: break;
  }
  return 0;
}

uint16_t CColorCommand::ExecMono(BandSurface& s) {
  // The alpha colors start at id 183 and are refused on a mono band; the plain ones are handled as
  // on an 8-bit band.
  if (id >= 183) return IMMD_BAD_ARGUMENT;
  return Exec8(s);
}

uint16_t CPutIndexColorCommand::Exec32(BandSurface& s) {
  if (!s.imageTable) return 0;
  const ImmdImageTable::Entry* e = FindImageTableEntry(*s.imageTable, paletteId);
  // The state keeps a pointer into the image table, so the table must outlive the drawing that
  // uses it. An unknown id, or an entry without values, leaves the previous palette selected.
  if (e && e->values) {
    s.paint->palette = e->values;
    s.paint->paletteCount = e->count;
  }
  return 0;
}

uint16_t CAlphaBlendTableCommand::Exec32(BandSurface& s) {
  (image ? s.paint->imageAlphaTable : s.paint->fillAlphaTable) = desc;
  return 0;
}
uint16_t CAlphaBlendTableCommand::Exec8(BandSurface& s) {
  // An 8-bit band has a single channel, so only element 0 of the low and high ranges is taken
  // over.
  BlendDesc& d = image ? s.paint->imageAlphaTable : s.paint->fillAlphaTable;
  d.value = desc.value;
  d.low[0] = desc.low[0];
  d.high[0] = desc.high[0];
  return 0;
}

uint16_t CBitPhaseCommand::Exec32(BandSurface& s) {
  s.paint->bitPhase = phase;
  return 0;
}
uint16_t CScalePhaseCommand::Exec32(BandSurface& s) {
  s.paint->phaseX = px;
  s.paint->phaseY = py;
  return 0;
}
uint16_t CAlphaBlendCommand::Exec32(BandSurface& s) {
  s.paint->alphaMode = mode;
  return 0;
}
uint16_t CConstAlphaBlendCommand::Exec32(BandSurface& s) {
  s.paint->constAlpha = alpha;
  return 0;
}

// --- drawing commands

namespace {

// A run command that would only copy plain white onto a band that nothing has
// painted yet is skipped.
bool WhiteSkip32(const BandSurface& s) {
  // White changes nothing only while the band is untouched, so one painted command is enough to
  // turn the skip off. A tile, an alpha mode or another operation could also produce something
  // other than white.
  const BandPaintState& p = *s.paint;
  if (s.painted || p.tileKind != 0 || p.alphaMode != 0) return false;
  if ((p.patternColor & 0xFFFFFF) != 0xFFFFFF || p.rop != ropTable32[0xF0]) return false;
  // Output modes 4 and 5 always have their white painted.
  return s.outputMode != 4 && s.outputMode != 5;
}
bool WhiteSkip8(const BandSurface& s) {
  const BandPaintState& p = *s.paint;
  if (s.painted || p.tileKind != 0 || p.alphaMode != 0) return false;
  return p.patternGrey == 255 && p.rop8 == ropTable8[0xF0];
}
// Both boxes have inclusive edges, and a box whose first edge lies beyond its last is empty and
// meets nothing. A box with columns 10..19 meets a span 19..30 but not 20..30.
bool Meets(const BandBox& b, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (b.x0 > b.x1 || b.y0 > b.y1) return false;
  return !(x1 < b.x0 || x0 > b.x1 || y1 < b.y0 || y0 > b.y1);
}

// Sets the flag that turns off the white skip of later run commands, and collects the kinds of
// content seen in the band. The boxes tested by the rectangle commands are not updated here.
void Painted(BandSurface& s, int32_t flag) {
  s.painted = 1;
  s.content |= flag;
}

}  // namespace

CLsetCommand::~CLsetCommand() {
  // Reached with a live buffer when the command was never executed. A null heap means that the
  // command never took the buffer over.
  if (heap) heap->Free(buffer);
}
CVsetCommand::~CVsetCommand() {
  if (heap) heap->Free(buffer);
}
CCMPLsetCommand::~CCMPLsetCommand() {
  if (heap) heap->Free(entries);
}
CRectsetCommand::~CRectsetCommand() {
  if (heap) heap->Free(buffer);
}

// Frees a run buffer at the end of execution, whether or not it was drawn. Nulling the field keeps
// the destructor from freeing the same block again, and makes a second execution draw nothing. The
// heap pointer must be set, which AppendTaking does.
#define IMMD_RELEASE(field) \
  do {                      \
    heap->Free(field);      \
    field = nullptr;        \
  } while (0)

uint16_t CLsetCommand::Exec32(BandSurface& s) {
  if (buffer && !WhiteSkip32(s)) {
    const BandKernels* k = s.kernels;
    // The alpha kernel is used only when an alpha mode is on and the kernel exists; otherwise the
    // plain kernel draws. The other run commands choose in the same way.
    auto fn = (s.paint->alphaMode && k && k->lsetAlpha32) ? k->lsetAlpha32 : (k ? k->lset32 : nullptr);
    if (fn) fn(s, *s.paint, buffer->runs, count);
    Painted(s, kContentGraphics);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CLsetCommand::Exec8(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->lsetAlpha8) ? k->lsetAlpha8 : (k ? k->lset8 : nullptr);
    if (fn) fn(s, *s.paint, buffer->runs, count);
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CLsetCommand::ExecMono(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    // Mono bands borrow the plain 8-bit kernel and have no alpha variant.
    if (s.kernels && s.kernels->lset8) s.kernels->lset8(s, *s.paint, buffer->runs, count);
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}

uint16_t CVsetCommand::Exec32(BandSurface& s) {
  if (buffer && !WhiteSkip32(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->vsetAlpha32) ? k->vsetAlpha32 : (k ? k->vset32 : nullptr);
    if (fn) fn(s, *s.paint, buffer->runs, count & 0xFF);
    Painted(s, kContentGraphics);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CVsetCommand::Exec8(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->vsetAlpha8) ? k->vsetAlpha8 : (k ? k->vset8 : nullptr);
    if (fn) fn(s, *s.paint, buffer->runs, count & 0xFF);
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CVsetCommand::ExecMono(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    if (s.kernels && s.kernels->vset8) s.kernels->vset8(s, *s.paint, buffer->runs, count & 0xFF);
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}

uint16_t CCMPLsetCommand::Exec32(BandSurface& s) {
  if (entries && !WhiteSkip32(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->cmplsetAlpha32) ? k->cmplsetAlpha32 : (k ? k->cmplset32 : nullptr);
    if (fn) fn(s, *s.paint, firstRow, entries, Entries());
    Painted(s, kContentGraphics);
  }
  IMMD_RELEASE(entries);
  return 0;
}
uint16_t CCMPLsetCommand::Exec8(BandSurface& s) {
  if (entries && !WhiteSkip8(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->cmplsetAlpha8) ? k->cmplsetAlpha8 : (k ? k->cmplset8 : nullptr);
    if (fn) fn(s, *s.paint, firstRow, entries, Entries());
    Painted(s, kContent8);
  }
  IMMD_RELEASE(entries);
  return 0;
}
uint16_t CCMPLsetCommand::ExecMono(BandSurface& s) {
  if (entries && !WhiteSkip8(s)) {
    if (s.kernels && s.kernels->cmplset8) s.kernels->cmplset8(s, *s.paint, firstRow, entries, Entries());
    Painted(s, kContent8);
  }
  IMMD_RELEASE(entries);
  return 0;
}

uint16_t CRectsetCommand::Exec32(BandSurface& s) {
  if (buffer && !WhiteSkip32(s)) {
    const BandKernels* k = s.kernels;
    auto fn = (s.paint->alphaMode && k && k->rectsetAlpha32) ? k->rectsetAlpha32 : (k ? k->rectset32 : nullptr);
    if (fn) fn(s, *s.paint, buffer->rects, count);
    Painted(s, kContentGraphics);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CRectsetCommand::Exec8(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    const BandKernels* k = s.kernels;
    // The plain path calls the dispatch function directly instead of a kernel entry, so it works
    // without a kernel table.
    if (s.paint->alphaMode && k && k->rectsetAlpha8) {
      k->rectsetAlpha8(s, *s.paint, buffer->rects, count);
    } else {
      rectsetRopDispatch8(s, *s.paint, buffer->rects, count);
    }
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
uint16_t CRectsetCommand::ExecMono(BandSurface& s) {
  if (buffer && !WhiteSkip8(s)) {
    rectsetRopDispatch8(s, *s.paint, buffer->rects, count);
    Painted(s, kContent8);
  }
  IMMD_RELEASE(buffer);
  return 0;
}
#undef IMMD_RELEASE

// Turns position and size into inclusive edges for the painters. x = 10 with width 5 becomes
// 10..14. Callers rule out width 0 first, as x + width - 1 would then fall before x.
RectangleOperand CRectangleCommand::Operand(const BandSurface& s) const {
  RectangleOperand o{};
  o.x0 = x;
  o.x1 = static_cast<uint16_t>(x + width - 1);
  if (shortForm) {
    // The short form takes its height from the band being painted. A band of 256 rows gives 255,
    // the largest value the byte can hold.
    o.y0 = 0;
    o.y1 = static_cast<uint8_t>(s.rows - 1);
  } else {
    o.y0 = row;
    o.y1 = static_cast<uint8_t>(row + rows - 1);
  }
  return o;
}

// Tells whether executing the command would overwrite every pixel of the band with one color,
// whatever was there before. Form 0 asks for the 32-bit path, other values for the 8-bit one.
bool CRectangleCommand::CoversBand(const BandSurface& s, int form) const {
  if (width == 0 || s.width <= 0 || s.rows <= 0) return false;
  const RectangleOperand o = Operand(s);
  if (o.x0 != 0 || o.y0 != 0 || o.x1 < s.width - 1 || o.y1 < s.rows - 1) return false;
  const BandPaintState& p = *s.paint;
  if (p.tileKind != 0 || p.alphaMode != 0) return false;
  // White is excluded because execution may skip a white rectangle and leave the band as it was.
  // The kernel is checked too, since without it the 32-bit path would draw nothing.
  if (form == 0)
    return p.rop == ropTable32[0xF0] && (p.patternColor & 0xFFFFFF) != 0xFFFFFF && s.kernels && s.kernels->rectangle32;
  return p.rop8 == ropTable8[0xF0] && p.patternGrey != 255;
}

uint16_t CRectangleCommand::Exec32(BandSurface& s) {
  if (width == 0) return 0;
  const RectangleOperand o = Operand(s);
  const BandPaintState& p = *s.paint;
  // The white test is finer than that of the run commands: instead of asking whether the band was
  // painted at all, it skips when the rectangle meets neither the painted box nor the image box.
  // White over earlier content must still be drawn, as it erases.
  const bool white = p.tileKind == 0 && p.alphaMode == 0 && (p.patternColor & 0xFFFFFF) == 0xFFFFFF &&
                     p.rop == ropTable32[0xF0] && s.outputMode != 4 && s.outputMode != 5;
  if (white && !Meets(p.paintedBox, o.x0, o.x1, o.y0, o.y1) && !Meets(p.imageBox, o.x0, o.x1, o.y0, o.y1))
    return 0;
  const BandKernels* k = s.kernels;
  auto fn = (p.alphaMode && k && k->rectangleAlpha32) ? k->rectangleAlpha32 : (k ? k->rectangle32 : nullptr);
  if (fn) fn(s, *s.paint, o);
  Painted(s, kContentGraphics);
  return 0;
}

uint16_t CRectangleCommand::Exec8(BandSurface& s) {
  if (width == 0) return 0;
  const RectangleOperand o = Operand(s);
  const BandPaintState& p = *s.paint;
  const bool white = p.tileKind == 0 && p.alphaMode == 0 && p.patternGrey == 255 && p.rop8 == ropTable8[0xF0];
  if (white && !Meets(p.paintedBox, o.x0, o.x1, o.y0, o.y1) && !Meets(p.imageBox, o.x0, o.x1, o.y0, o.y1))
    return 0;
  const BandKernels* k = s.kernels;
  // As with rectangle sets, only the alpha variant comes from the kernel table; otherwise the
  // dispatch function draws.
  if (p.alphaMode && k && k->rectangleAlpha8) {
    k->rectangleAlpha8(s, *s.paint, o);
  } else {
    rectangleRopDispatch8(s, *s.paint, o);
  }
  Painted(s, kContent8);
  return 0;
}

uint16_t CRectangleCommand::ExecMono(BandSurface& s) {
  if (width == 0) return 0;
  const RectangleOperand o = Operand(s);
  const BandPaintState& p = *s.paint;
  // The alpha mode is not consulted, because the mono path below draws without alpha in any case.
  const bool white = p.tileKind == 0 && p.patternGrey == 255 && p.rop8 == ropTable8[0xF0];
  if (white && !Meets(p.paintedBox, o.x0, o.x1, o.y0, o.y1) && !Meets(p.imageBox, o.x0, o.x1, o.y0, o.y1))
    return 0;
  rectangleRopDispatch8(s, *s.paint, o);
  Painted(s, kContent8);
  return 0;
}

// --- image commands

namespace {

bool ColourWords(uint8_t format) {
  // Only the high four bits name the format group. These three groups have their row stride
  // counted in 32-bit words instead of bytes, as both Args functions for images do.
  const int g = format & 0xF0;
  return g == 0x40 || g == 0x50 || g == 0xB0;
}

// The smoothing pass runs after an image is placed without alpha mode, with
// quantization on and the band's operation one of 0xCC, 0xEE and 0x88.
bool SmoothAfter32(const BandPaintState& p) {
  return p.alphaMode == 0 && p.quantization != 0 &&
         (p.rop == ropTable32[0xCC] || p.rop == ropTable32[0xEE] || p.rop == ropTable32[0x88]);
}
bool SmoothAfter8(const BandPaintState& p) {
  return p.alphaMode == 0 && p.quantization != 0 &&
         (p.rop8 == ropTable8[0xCC] || p.rop8 == ropTable8[0xEE] || p.rop8 == ropTable8[0x88]);
}

void Quantize(BandSurface& s, QuantizeKernel q, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Does nothing without a kernel or with an empty area. The box has inclusive edges: x = 10 with
  // w = 5 becomes 10..14.
  if (!q || w <= 0 || h <= 0) return;
  const BandBox area{x, x + w - 1, y, y + h - 1};
  q(s, *s.paint, area, s.paint->quantization);
}

// The painter of an image format group, or nullptr. *status is 0xFF02 for a
// group the band cannot draw; *content is the content flag of the group.
ImageKernel ImagePainter(const BandSurface& s, uint8_t format, bool eightBit, uint16_t* status, int32_t* content) {
  // An empty kernel table stands in when the band has none, so every lookup below gives nullptr
  // without a test for the table.
  static const BandKernels kNone{};
  const BandKernels& k = s.kernels ? *s.kernels : kNone;
  const BandPaintState& p = *s.paint;
  const bool blend = p.alphaMode != 0;
  // The groups with alpha of their own are drawn only under alpha mode 1. In other modes they
  // return nullptr with status 0, so the command succeeds without drawing.
  const bool mode1 = p.alphaMode == 1;
  *status = 0;
  *content = kContentImage;
  switch (format & 0xF0) {
    case 0x00:
      *content = kContentGraphics;
      return eightBit ? (blend ? k.image1BitBlend8 : k.image1Bit8) : (blend ? k.image1BitBlend32 : k.image1Bit32);
    case 0x20:
    case 0x30:
      // Groups that belong to the other band depth leave the switch and get the error status,
      // unlike a supported group whose kernel is merely absent.
      if (!eightBit) break;
      return blend ? k.imageGrayBlend8 : k.imageGray8;
    case 0x40:
    case 0x50:
      if (eightBit) break;
      return blend ? k.imageRgbBlend32 : k.imageRgb32;
    case 0x80:
      return eightBit ? (blend ? k.imageIndexedBlend8 : k.imageIndexed8)
                      : (blend ? k.imageIndexedBlend32 : k.imageIndexed32);
    case 0x90:
      return mode1 ? (eightBit ? k.imageIndexedAlpha8 : k.imageIndexedAlpha32) : nullptr;
    case 0xB0:
      if (eightBit) break;
      return mode1 ? k.imageRgbaAlpha32 : nullptr;
    case 0xD0:
      if (!eightBit) break;
      return mode1 ? k.imageGrayAlpha8 : nullptr;
    default:
      break;
  }
  *status = IMMD_BAD_ARGUMENT;
  return nullptr;
}

}  // namespace

ImagePaintArgs CImageCommand::Args() const {
  ImagePaintArgs a{};
  a.bandRow = row;
  a.bandX = x;
  a.sourcePixels = data;
  a.deviceRows = rows;
  a.deviceWidth = width;
  a.sourceRows = sourceRows;
  a.sourceWidth = sourceColumns;
  // Rows of 400 bytes become a stride of 100 in the groups counted in words and stay 400 in the
  // others.
  a.sourceStride = ColourWords(format) ? sourceRowBytes / 4 : sourceRowBytes;
  return a;
}

uint16_t CImageCommand::Exec32(BandSurface& s) {
  uint16_t st;
  int32_t content;
  const ImageKernel fn = ImagePainter(s, format, false, &st, &content);
  // A refused format ends the command before anything is drawn or marked as painted.
  if (st) return st;
  if (fn && data) fn(s, *s.paint, Args());
  // Only group 0x40 is smoothed here, and only from 2 by 2 pixels up. It must follow the painting,
  // since the pass works on the band area the image has just filled.
  if ((format & 0xF0) == 0x40 && width >= 2 && rows >= 2 && SmoothAfter32(*s.paint))
    Quantize(s, s.kernels ? s.kernels->quantize32 : nullptr, x, row, width, rows);
  Painted(s, content);
  return 0;
}

uint16_t CImageCommand::Exec8(BandSurface& s) {
  uint16_t st;
  int32_t content;
  const ImageKernel fn = ImagePainter(s, format, true, &st, &content);
  if (st) return st;
  if (fn && data) fn(s, *s.paint, Args());
  if ((format & 0xF0) == 0x20 && width >= 2 && rows >= 2 && SmoothAfter8(*s.paint))
    Quantize(s, s.kernels ? s.kernels->quantize8 : nullptr, x, row, width, rows);
  Painted(s, content);
  return 0;
}

// Source and device sizes are passed separately, with the first source column and row and the
// origins taken from the placement. The scaledCommand mark tells a painter shared with
// CImageCommand which kind of command it serves.
ImagePaintArgs CScaledImageCommand::Args() const {
  ImagePaintArgs a{};
  a.bandRow = row;
  a.bandX = x;
  a.firstSourceColumn = place.firstSourceColumn;
  a.firstSourceRow = place.firstSourceRow;
  a.sourcePixels = data;
  a.deviceRows = place.deviceRows;
  a.deviceWidth = place.deviceWidth;
  a.sourceRows = sourceHeight;
  a.sourceWidth = sourceWidth;
  a.sourceStride = ColourWords(format) ? sourceRowBytes / 4 : sourceRowBytes;
  a.originX = place.originX;
  a.originY = place.originY;
  a.firstX = place.firstX;
  a.firstY = place.firstY;
  a.scaledCommand = 1;
  return a;
}

// Shared body for both depths. The scale is put into the paint state for the painters, and it has
// to be back at 0x10000 on every way out after that, or the next image would be drawn with this
// one's scale.
uint16_t CScaledImageCommand::Run(BandSurface& s, bool eightBit) {
  uint16_t st;
  int32_t content;
  ImageKernel fn = ImagePainter(s, format, eightBit, &st, &content);
  if (st) return st;
  BandPaintState& p = *s.paint;
  const int group = format & 0xF0;
  const bool smoothGroup = eightBit ? (group == 0x20 || group == 0x30) : (group == 0x40 || group == 0x50);
  // Interpolation needs quantization to be 0 and the smoothing pass needs it nonzero, so one image
  // never gets both.
  const bool interpolate = smoothGroup && p.alphaMode == 0 && (s.optionFlags & IMMD_OPT_SMOOTH_SCALING) &&
                           p.quantization == 0 && p.tileKind == 0;
  p.scaleX = scaleX;
  p.scaleY = scaleY;
  const ImagePaintArgs a = Args();
  if (interpolate) {
    const SmoothImageKernel smooth = s.kernels ? (eightBit ? s.kernels->imageGraySmooth8 : s.kernels->imageRgbSmooth32)
                                               : nullptr;
    if (smooth) {
      // Work space of 8 bytes for each row word, over the band's rows plus two. With 128 rows and
      // 600 words that is 130 * 600 * 8 = 624000 bytes. The casts come before the products so that
      // they are formed in size_t.
      const size_t bytes = (static_cast<size_t>(s.rows) + 2) * static_cast<size_t>(s.rowWords) * 8;
      void* work = s.heap ? s.heap->Alloc(bytes) : nullptr;
      if (!work) {
        // The scale is put back before this early return as well, and the band is not marked as
        // painted.
        p.scaleX = p.scaleY = 0x10000;
        return IMMD_NO_MEMORY;
      }
      if (data) smooth(s, p, a, work);
      s.heap->Free(work);
      // Keeps the ordinary painter from drawing the image a second time. When there is no smooth
      // kernel, fn stays set and draws the image uninterpolated.
      fn = nullptr;
    }
  }
  if (fn && data) fn(s, p, a);
  if (!interpolate) {
    // Color images are smoothed only while both scales are below 0x20000, twice the resting value
    // 0x10000. The 8-bit case below looks at the placed size instead and takes group 0x20 only.
    if (!eightBit && smoothGroup && scaleX < 0x20000 && scaleY < 0x20000 && SmoothAfter32(p))
      Quantize(s, s.kernels ? s.kernels->quantize32 : nullptr, x, row, place.deviceWidth, place.deviceRows);
    if (eightBit && group == 0x20 && place.deviceWidth >= 2 && place.deviceRows >= 2 && SmoothAfter8(p))
      Quantize(s, s.kernels ? s.kernels->quantize8 : nullptr, x, row, place.deviceWidth, place.deviceRows);
  }
  p.scaleX = p.scaleY = 0x10000;
  Painted(s, content);
  return 0;
}

uint16_t CScaledImageCommand::Exec32(BandSurface& s) { return Run(s, false); }
uint16_t CScaledImageCommand::Exec8(BandSurface& s) { return Run(s, true); }

ImagePaintArgs CBitmapCommand::Args() const {
  ImagePaintArgs a{};
  a.bandRow = row;
  a.bandX = x;
  a.sourcePixels = data;
  a.deviceRows = rows;
  a.deviceWidth = width;
  a.sourceRows = sourceRows;
  a.sourceWidth = sourceColumns;
  a.sourceStride = sourceRowBytes;
  return a;
}

uint16_t CBitmapCommand::Exec32(BandSurface& s) {
  const BandKernels* k = s.kernels;
  // Here the alpha mode picks one kernel or the other with no fallback: if the chosen one is
  // absent, no pixels are drawn.
  const ImageKernel fn = k ? (s.paint->alphaMode ? k->execBitmap32 : k->bitmap32) : nullptr;
  if (fn && data) fn(s, *s.paint, Args());
  Painted(s, kContentBitmap);
  return 0;
}

uint16_t CBitmapCommand::Exec8(BandSurface& s) {
  const BandKernels* k = s.kernels;
  const ImageKernel fn = k ? (s.paint->alphaMode ? k->execBitmap8 : k->bitmapRows8) : nullptr;
  if (fn && data) fn(s, *s.paint, Args());
  Painted(s, kContent8);
  return 0;
}

uint16_t CBitmapCommand::ExecMono(BandSurface& s) {
  // The mono path uses the plain row kernel whatever the alpha mode is.
  const ImageKernel fn = s.kernels ? s.kernels->bitmapRows8 : nullptr;
  if (fn && data) fn(s, *s.paint, Args());
  Painted(s, kContent8);
  return 0;
}

// --- image builders and appenders

ImmdStatus BuildImage(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                      const ImageSource& src, uint8_t format) {
  CImageCommand* c = NewCommand<CImageCommand>(h, l);
  // A failed allocation is not reported here; Append turns the null command into the right status.
  if (c) {
    c->row = row;
    c->x = x;
    c->width = width;
    c->rows = rows;
    c->sourceColumns = src.columns;
    c->sourceRows = src.rows;
    c->sourceRowBytes = src.rowBytes;
    c->format = format;
    // Only the pointer is stored, so the pixels must stay valid until the band is executed.
    c->data = src.data;
  }
  return Append(h, l, c, true);
}

ImmdStatus BuildScaledImage(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, const ScaledPlacement& place,
                            int32_t scaleX, int32_t scaleY, const ScaledSource& src, uint8_t format) {
  CScaledImageCommand* c = NewCommand<CScaledImageCommand>(h, l);
  if (c) {
    c->row = row;
    c->x = x;
    c->place = place;
    c->format = format;
    c->scaleX = scaleX;
    c->scaleY = scaleY;
    // As in BuildImage, the pixels are not copied and must last until execution.
    c->data = src.data;
    c->sourceWidth = src.width;
    c->sourceHeight = src.height;
    c->sourceRowBytes = src.rowBytes;
    c->sourceFormat = src.format;
  }
  return Append(h, l, c, true);
}

ImmdStatus BuildBitmap(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                       const ImageSource& src) {
  CBitmapCommand* c = NewCommand<CBitmapCommand>(h, l);
  if (c) {
    c->row = row;
    c->x = x;
    c->width = width;
    c->rows = rows;
    c->sourceColumns = src.columns;
    c->sourceRows = src.rows;
    c->sourceRowBytes = src.rowBytes;
    c->data = src.data;
  }
  return Append(h, l, c, true);
}

namespace {

// Sends the phase only when it differs from the last one sent to this band, and remembers it only
// after the command is in the list. A failed append therefore leaves the record true to the list,
// and the next call tries again. The two helpers below work the same way.
ImmdStatus EmitBitPhase(Heap& h, CBandRecord* r, uint16_t phase) {
  if (r->bitPhase == phase) return IMMD_OK;
  const ImmdStatus st = BuildBitPhase(h, r->list, phase);
  if (st == IMMD_OK) r->bitPhase = phase;
  return st;
}

ImmdStatus EmitScalePhase(Heap& h, CBandRecord* r, int32_t px, int32_t py) {
  if (r->scalePhaseX == px && r->scalePhaseY == py) return IMMD_OK;
  const ImmdStatus st = BuildScalePhase(h, r->list, px, py);
  if (st == IMMD_OK) {
    r->scalePhaseX = px;
    r->scalePhaseY = py;
  }
  return st;
}

// The image range descriptor reaches a band only under alpha mode 1.
ImmdStatus EmitImageRange(Heap& h, CBandRecord* r, const ImmdPaintContext* pc) {
  // Outside alpha mode 1 the record keeps its old range, so a changed descriptor is sent when an
  // image next needs it.
  if (pc->alphaMode != 1 || SameBlendDesc(&r->imageRange, &pc->imageRange)) return IMMD_OK;
  const ImmdStatus st = BuildAlphaBlendTable(h, r->list, 1, pc->imageRange);
  if (st == IMMD_OK) r->imageRange = pc->imageRange;
  return st;
}

// Black or white, with the top byte ignored: 0xFF000000 counts as black.
bool PlainColour(uint32_t c) { return (c & 0xFFFFFF) == 0 || (c & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace

ImmdStatus AppendBitmap(Heap& h, CBandRecord* r, uint16_t bitPhase, uint8_t row, uint16_t x, uint16_t width,
                        uint8_t rows, const ImageSource& src, ImmdPaintContext* pc) {
  if (!r->list) return IMMD_BAD_ARGUMENT;
  ImmdStatus st;
  // Commands run in list order, so all state has to be appended before the bitmap that depends on
  // it. If a later step fails, the state commands already sent stay in the list and in the record,
  // which still agree.
  if ((st = EmitBitPhase(h, r, bitPhase))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageColors(h, pc))) return st;
  // A color other than black or white clears the band's mono mark. Nothing here sets it again, so
  // one such bitmap is enough for the whole band.
  if (!PlainColour(pc->imageColor0)) r->monoFlag = 0;
  if ((st = EmitImageRange(h, r, pc))) return st;
  return BuildBitmap(h, r->list, row, x, width, rows, src);
}

ImmdStatus AppendOneBitImage(Heap& h, CBandRecord* r, uint16_t bitPhase, uint8_t row, uint16_t x, uint16_t width,
                             uint8_t rows, const ImageSource& src, ImmdPaintContext* pc) {
  if (!r->list) return IMMD_BAD_ARGUMENT;
  // Cleared before anything is appended, so it stays cleared even when a later step fails.
  r->monoFlag = 0;
  ImmdStatus st;
  if ((st = EmitBitPhase(h, r, bitPhase))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageState(h, pc))) return st;
  if ((st = EmitImageRange(h, r, pc))) return st;
  // Format 0 selects group 0x00 in ImagePainter, the one-bit painters.
  return BuildImage(h, r->list, row, x, width, rows, src, 0);
}

ImmdStatus AppendOneBitScaledImage(Heap& h, CBandRecord* r, int32_t phaseX, int32_t phaseY, uint16_t bitPhase,
                                   const ScaledSource& src, uint8_t row, uint16_t x, const ScaledPlacement& place,
                                   int32_t scaleX, int32_t scaleY, ImmdPaintContext* pc) {
  if (!r->list) return IMMD_BAD_ARGUMENT;
  r->monoFlag = 0;
  ImmdStatus st;
  // The scale phase is extra compared with the unscaled image; the other steps follow the same
  // order.
  if ((st = EmitScalePhase(h, r, phaseX, phaseY))) return st;
  if ((st = EmitBitPhase(h, r, bitPhase))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageState(h, pc))) return st;
  if ((st = EmitImageRange(h, r, pc))) return st;
  return BuildScaledImage(h, r->list, row, x, place, scaleX, scaleY, src, 0);
}

// Sends only the state an image needs; the image command itself must be appended by the caller
// afterwards.
ImmdStatus AppendImageState(Heap& h, CBandRecord* r, ImmdPaintContext* pc) {
  if (!r->list) return IMMD_BAD_ARGUMENT;
  r->monoFlag = 0;
  ImmdStatus st;
  if ((st = r->EmitFillState(h, pc))) return st;
  // Image formats 8 and 108 are the ones that get their palette selected before drawing.
  if (pc->imageFormat == 8 || pc->imageFormat == 108) {
    if ((st = BuildPutIndexColor(h, r, pc->paletteId))) return st;
  }
  return EmitImageRange(h, r, pc);
}

ImmdStatus AppendScaledImageState(Heap& h, CBandRecord* r, int32_t phaseX, int32_t phaseY, ImmdPaintContext* pc) {
  if (!r->list) return IMMD_BAD_ARGUMENT;
  ImmdStatus st;
  if ((st = EmitScalePhase(h, r, phaseX, phaseY))) return st;
  if ((st = AppendImageState(h, r, pc))) return st;
  // The constant alpha is sent only under alpha mode 1 and only when it has changed. The record is
  // updated after the append succeeds, so a failed one is repeated by the next call.
  if (pc->alphaMode == 1 && r->constAlpha != pc->constAlpha) {
    if ((st = BuildConstAlphaBlend(h, r->list, pc->constAlpha))) return st;
    r->constAlpha = pc->constAlpha;
  }
  return IMMD_OK;
}

}  // namespace immd
