/*
 * Makes a one-bit tint bitmap from a stamp and a pattern file, and hands it to the engine either
 * as a page-wide fill or as a band layer. CreateTintBlockBitmap has the user interface module
 * render the stamp, loads the pattern blocks, then runs the tint module, which reads its input and
 * delivers its output through callbacks sharing one CallbackContext. ApplyTintBlock keeps the
 * bitmap in the drawing context and rebuilds it on request, while SetTintBlockLayer builds a new
 * one at each call. Both report 1 for success and 0 for failure.
 */
#include "output/player/tint_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/module_table.h"
#include "common/stamp_record.h"
#include "output/player/context.h"
#include "output/player/job_record.h"
#include "output/player/player.h"
#include "output/player/tint_module.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/module/module.h"

namespace zvout {

namespace {

// Stamp record fields the tint block reads (common/stamp_record.h).
constexpr size_t kStampSizeKind = StampRecord::kLayout;         // i16
constexpr size_t kStampByte756 = StampRecord::kDensity;
constexpr size_t kStampRed = StampRecord::kColourRed, kStampBlue = StampRecord::kColourBlue;
constexpr size_t kStampPattern = StampRecord::kTintPattern;     // i16
constexpr size_t kStampSizeCode = StampRecord::kTileSizeClass;  // u16
constexpr size_t kStampFlags = StampRecord::kOptionFlags;       // byte: bit 3, bit 6

// Job record fields of zvoutf's layer.
constexpr size_t kLayerMode = 2592;      // u32 bits 5 and 6
constexpr size_t kTintMagenta = 2550;    // byte 0xFF: magenta and blue
constexpr size_t kTintCyan = 2548;       // byte 0xFF: green and blue
constexpr size_t kComputerName = 5788;   // UTF-16
constexpr size_t kNameChars = 24;        // room for each name in the record

// The largest output the callbacks hand out (bytes).
constexpr uint64_t kMaxOutput = 64ull << 20;

// State of one tint run, reached by the callbacks through their context pointer. The stamp and
// pattern pointers are borrowed; output is allocated by TintAllocOutput and passes to the caller
// of CreateTintBlockBitmap on success. Once violation is set it stays set, and the run is rejected
// at the end even if the module itself reports success.
struct CallbackContext {
  const uint8_t* stampBits = nullptr;
  uint8_t** patternBlocks = nullptr;
  void* reserved = nullptr;
  uint8_t* output = nullptr;
  uint32_t outputFill = 0;
  uint32_t outputWidth = 0, outputHeight = 0;
  uint32_t stampWidth = 0, stampHeight = 0;
  uint32_t globalOutput = 0;
  // Bounds the callbacks keep.
  uint32_t blockCount = 0;
  uint64_t outputBytes = 0;
  bool violation = false;
};

CallbackContext* Ctx(void* p) { return static_cast<CallbackContext*>(p); }

const uint8_t* TintGetStampRow(uint32_t row, void* context) {
  CallbackContext* c = Ctx(context);
  // A row out of range counts as a violation only when there is a stamp; without one the answer is
  // simply null.
  if (!c->stampBits || row >= c->stampHeight) {
    if (c->stampBits) c->violation = true;
    return nullptr;
  }
  // Stamp rows hold one byte a pixel, padded to a multiple of four: a width of 2050 gives a stride
  // of 2052.
  return c->stampBits + size_t(row) * ((size_t(c->stampWidth) + 3) / 4) * 4;
}

const uint8_t* TintGetPatternBlock(uint32_t index, void* context) {
  CallbackContext* c = Ctx(context);
  // Pattern 0 has no block table, so asking for a block then returns null without marking a
  // violation.
  if (!c->patternBlocks || index >= c->blockCount) {
    if (c->patternBlocks) c->violation = true;
    return nullptr;
  }
  return c->patternBlocks[index];
}

int32_t TintAllocOutput(uint32_t width, uint32_t height, uint32_t, void* context) {
  CallbackContext* c = Ctx(context);
  // Computed in 64 bits so that large sizes reach the limit check unwrapped. A 2048 by 2048 output
  // takes 2048 * 256 = 524288 bytes.
  const uint64_t bytes = uint64_t(height) * ((uint64_t(width) + 7) / 8);
  // One buffer per run: a second request is refused, so the first buffer is neither lost nor
  // resized under data already written.
  if (c->output || bytes == 0 || bytes > kMaxOutput) {
    c->violation = true;
    return 1;
  }
  // Zeroed memory, so any part the module leaves unwritten reads as clear bits.
  c->output = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (!c->output) {
    c->violation = true;
    return 2;
  }
  c->outputBytes = bytes;
  c->outputWidth = width;
  c->outputHeight = height;
  return 0;
}

int32_t TintWriteOutput(const void* data, uint32_t length, uint32_t, uint32_t, void* context) {
  CallbackContext* c = Ctx(context);
  // Writes are appended in call order and need a prior TintAllocOutput. The sum is made in 64
  // bits, so a huge length cannot wrap past the bound.
  if (!c->output || (!data && length) || uint64_t(c->outputFill) + length > c->outputBytes) {
    c->violation = true;
    return 1;
  }
  if (length) std::memcpy(c->output + c->outputFill, data, length);
  c->outputFill += length;
  return 0;
}

int32_t TintEnd() { return 0; }

// Room counts characters, must be at least 1, and includes the terminator. No terminator is
// written: the destination has to be zeroed beforehand, and longer names are cut.
void CopyName(uint8_t* values, size_t at, size_t room, std::u16string_view name) {
  const size_t n = std::min(name.size(), room - 1);
  for (size_t i = 0; i < n; ++i) zv::le::put16(values, at + 2 * i, uint16_t(name[i]));
}

std::u16string NameAt(const uint8_t* record, size_t at) {
  std::u16string s;
  // Stops at a zero or after the full field, so a name filling all 24 places needs no terminator.
  for (size_t i = 0; i < kNameChars; ++i) {
    const char16_t ch = char16_t(zv::le::get16(record, at + 2 * i));
    if (!ch) break;
    s.push_back(ch);
  }
  return s;
}

// Returns null when the path cannot be found or the load fails. The caller owns the handle and
// releases it with FreeLibrary.
HMODULE LoadModuleByKey(const char* iniPath, DriverModuleCode code) {
  char path[MAX_PATH] = {};
  if (!iniPath || !GetModulePath(code, path, iniPath)) return nullptr;
  return LoadLibraryA(path);
}

template <class F>
F Bind(HMODULE m, const char* name) {
  // A null module gives a null function, so callers need to test only the function pointers.
  return m ? reinterpret_cast<F>(GetProcAddress(m, name)) : nullptr;
}

}  // namespace

// Derives the pattern file's path from the tint module's own path, keeping the directory. A module
// named ABCDEFGH.DLL with pattern 3 gives ABCDE0G3.PTN. On failure out is an empty string.
bool BuildTintPatternPath(char out[260], int pattern, const char* iniPath) {
  out[0] = 0;
  if (pattern < 0 || pattern >= kTintPatternCount) return false;
  char path[MAX_PATH] = {};
  if (!iniPath || !GetModulePath(kTintModule, path, iniPath)) return false;
  // The length is bounded by the buffer, so a path without a terminator is not read past its end.
  std::string p(path, strnlen(path, sizeof path));
  const size_t cut = p.find_last_of("\\/");
  const size_t start = cut == std::string::npos ? 0 : cut + 1;
  // Exactly twelve characters: eight, a dot, three.
  if (p.size() - start != 12 || p[start + 8] != '.') return false;
  p[start + 5] = '0';
  // Only one character is available for the pattern number, so this form holds for 0 to 9.
  p[start + 7] = char('0' + pattern);
  p.replace(start + 9, 3, "PTN");
  if (p.size() >= 260) return false;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return true;
}

// Matches the calloc in TintAllocOutput. Null is accepted, which lets ApplyTintBlock call it
// before any bitmap exists.
void FreeTintBlockBitmap(void* bits) { std::free(bits); }

// Runs as a single pass through a do block in which every failure breaks to the shared cleanup, so
// whatever was acquired by then is released there. On success the caller owns the returned buffer
// and frees it with FreeTintBlockBitmap. On failure the return is null and result is left
// untouched.
uint8_t* CreateTintBlockBitmap(const TintBlockRequest& request, const uint8_t* stamp, const char* iniPath,
                               TintBlockResult* result, std::u16string_view userName,
                               std::u16string_view computerName) {
  if (!stamp || !iniPath) return nullptr;
  HMODULE tint = LoadModuleByKey(iniPath, kTintModule);
  HMODULE ui = LoadModuleByKey(iniPath, kUserIFModule);
  auto create = Bind<PFN_CreateStampBitmap>(ui, "CreateStampBitmap");
  auto remove = Bind<PFN_DeleteStampBitmap>(ui, "DeleteStampBitmap");
  void* info = nullptr;
  void* bits = nullptr;
  std::FILE* file = nullptr;
  uint8_t** blocks = nullptr;
  uint32_t blocksRead = 0;
  CallbackContext cc;
  bool ok = false;

  do {
    if (!create || !remove) break;
    // Field values: the time, the user and computer names.
    uint8_t values[kStampFieldValuesSize] = {};
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::memcpy(values, &now, std::min(sizeof now, size_t(16)));
    CopyName(values, 16, (530 - 16) / 2, userName);
    CopyName(values, 530, (1084 - 530) / 2, computerName);
    // The request: top-down rows (negative height) of the size kind's size.
    StampBitmapRequest req{};
    req.bitCount = request.bitCount;
    const int16_t kind = int16_t(zv::le::get16(stamp, kStampSizeKind));
    if (kind == 2) {
      req.width = request.pageWidth;
      req.height = -request.pageHeight;
    } else if (kind == 3) {
      const uint16_t code = zv::le::get16(stamp, kStampSizeCode);
      // Size code 2, for example, requests 3072 by -3072; codes other than 1 and 2 get 4096.
      const int32_t n = code == 1 ? 2048 : code == 2 ? 3072 : 4096;
      req.width = n;
      req.height = -n;
    } else {
      req.width = 2048;
      req.height = -2048;
    }
    // Refuses an empty or negative page size. Height is already negated here, so a valid one is
    // below zero.
    if (req.width <= 0 || req.height >= 0) break;
    if (!create(&info, &bits, stamp, kStampRecordSize, values, kStampFieldValuesSize, &req, sizeof req) || !bits)
      break;
    // The pattern file beside the tint module.
    const int16_t pattern = int16_t(zv::le::get16(stamp, kStampPattern));
    char name[260];
    if (!BuildTintPatternPath(name, pattern, iniPath)) break;
    // Pattern 0 loads no blocks, yet its file must still open below or the build fails.
    const uint32_t size = pattern == 0 ? 0 : kTintBlockSize, count = pattern == 0 ? 0 : kTintBlockCount;
    const std::filesystem::path host = zv::MapPath(std::string_view(name));
    if (host.empty() || !(file = std::fopen(host.c_str(), "rb"))) break;
    if (count) {
      blocks = static_cast<uint8_t**>(std::calloc(count, sizeof(uint8_t*)));
      if (!blocks) break;
      bool read = true;
      for (; blocksRead < count; ++blocksRead) {
        blocks[blocksRead] = static_cast<uint8_t*>(std::malloc(size));
        if (!blocks[blocksRead] || std::fread(blocks[blocksRead], 1, size, file) != size) {
          // Counts the block that was allocated but not completely read, so cleanup frees it too:
          // a short read at index 2 leaves blocksRead at 3.
          if (blocks[blocksRead]) ++blocksRead;
          read = false;
          break;
        }
      }
      if (!read) break;
    }
    std::fclose(file);
    // Cleared so that the cleanup does not close the file a second time.
    file = nullptr;
    // Parameters and callbacks.
    TintBlockParams params{};
    // Negated in 64 bits, since the smallest 32-bit value has no positive counterpart in 32 bits.
    params.stampWidth = uint32_t(req.width < 0 ? -int64_t(req.width) : req.width);
    params.stampHeight = uint32_t(req.height < 0 ? -int64_t(req.height) : req.height);
    params.blockSize = size;
    params.blockCount = count;
    params.notInverted = (stamp[kStampFlags] & 0x08) ? 0 : 1;
    // Monochrome overrides the stamp's colours, and blue is tested before red: a stamp with both
    // set gets 1.
    params.colourSelection = request.monochrome ? 3 : stamp[kStampBlue] ? 1 : stamp[kStampRed] ? 0 : 3;
    params.stampByte756 = stamp[kStampByte756];
    params.pageSized = kind == 2 ? 1 : 0;
    auto init = Bind<PFN_InitTintBlock>(tint, "init_TintBlock");
    auto start = Bind<PFN_StartTintBlock>(tint, "start_TintBlock");
    auto finish = Bind<PFN_FreeTintBlock>(tint, "free_TintBlock");
    if (!init || !start || !finish) break;
    cc.stampBits = static_cast<const uint8_t*>(bits);
    cc.patternBlocks = blocks;
    cc.stampWidth = params.stampWidth;
    cc.stampHeight = params.stampHeight;
    cc.globalOutput = request.globalOutput;
    cc.blockCount = count;
    // Holds the address of the local cc, so the module must not use these callbacks after this
    // function returns.
    TintCallbacks callbacks{&TintGetStampRow, &TintGetPatternBlock, &TintAllocOutput, &TintWriteOutput, &TintEnd,
                            &cc};
    if (init(&params, &callbacks) != 0 || start() != 0 || finish() != 0) break;
    // A module that went beyond what the callbacks hand out, or wrote
    // nothing, has made no usable block.
    if (cc.violation || !cc.output) break;
    ok = true;
  } while (false);

  if (file) std::fclose(file);
  if (blocks) {
    for (uint32_t i = 0; i < blocksRead; ++i) std::free(blocks[i]);
    std::free(blocks);
  }
  // Must precede FreeLibrary(ui), because remove points into that module. It also runs when a
  // later step failed after the stamp was made.
  if (bits && remove) remove(&info, &bits);
  if (ui) FreeLibrary(ui);
  if (tint) FreeLibrary(tint);
  if (!ok) {
    // Drops a partly written buffer; free ignores null if none was allocated.
    std::free(cc.output);
    return nullptr;
  }
  // The third value is the number of bytes the module wrote, which may be less than the buffer's
  // size.
  if (result) *result = {cc.outputWidth, cc.outputHeight, cc.outputFill};
  return cc.output;
}

// Fills the whole page with the tint bitmap, rebuilding it first if the record asks. Mode 0
// selects 0xF0 and any other mode 0xA0; as ROP3 codes these are the pattern alone and the pattern
// ANDed with the destination.
int32_t ApplyTintBlock(uint8_t* record, int32_t mode) {
  DsplContext* ctx = ContextOf(Player::W, record);
  if (!ctx || !ctx->engine) return 0;
  const jsr::View rec = RecordView(record);
  ImmdEngine* e = ctx->engine;
  auto newPath = Immd<PFN_IMMDNewPath>(ctx, 1200);
  auto moveTo = Immd<PFN_IMMDMoveTo>(ctx, 1201);
  auto linesTo = Immd<PFN_IMMDLinesTo>(ctx, 1203);
  auto closePath = Immd<PFN_IMMDClosePath>(ctx, 1210);
  auto setTint = Immd<PFN_IMMDSetTintBlock>(ctx, IMMD_ORDINAL_SET_TINT_BLOCK);
  auto setColor = Immd<PFN_IMMDSetColor>(ctx, 1305);
  auto setBackground = Immd<PFN_IMMDSetBackground>(ctx, 1307);
  auto setLogical = Immd<PFN_IMMDSetLogicalFunc>(ctx, 1308);
  auto fill = Immd<PFN_IMMDFill>(ctx, 1601);
  // Every entry is checked before the first engine call, so a missing one leaves the engine
  // untouched.
  if (!newPath || !moveTo || !linesTo || !closePath || !setTint || !setColor || !setBackground || !setLogical || !fill)
    return 0;
  // The whole page, with the full 32-bit sizes (long paper).
  const int32_t w = int32_t(rec.U32(jsr::kSheetWidth)), h = int32_t(rec.U32(jsr::kSheetHeight));
  // Three corners as x, y pairs, following the start at 0, 0; closePath supplies the fourth side.
  const int32_t points[6] = {0, h, w, h, w, 0};
  if (newPath(e) != IMMD_OK || moveTo(0, 0, e) != IMMD_OK || linesTo(points, 3, e) != IMMD_OK ||
      closePath(e) != IMMD_OK)
    return 0;
  if (TailGet<uint32_t>(record, kTailTintRebuild) == 1) {
    TintBlockRequest request;
    request.bitCount = 8;
    request.pageWidth = w;
    request.pageHeight = h;
    request.monochrome = rec.U16(jsr::kColor) != 2 ? 1 : 0;
    request.globalOutput = 0;
    TintBlockResult result;
    const std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
    uint8_t* bits = CreateTintBlockBitmap(request, record + kTintStampRecord, ini.c_str(), &result,
                                          NameAt(record, jsr::kUserName), NameAt(record, kComputerName));
    // The old bitmap and the rebuild flag are both still in place here, so the next call tries the
    // build again.
    if (!bits) return 0;
    // The previous bitmap is released only once its replacement exists.
    FreeTintBlockBitmap(ctx->tintBitmap);
    ctx->tintBitmap = bits;
    ctx->tintSizes[0] = result.width;
    ctx->tintSizes[1] = result.height;
    // Row bytes as TintAllocOutput computes them: a width of 2050 gives 257.
    ctx->tintSizes[2] = (result.width + 7) / 8;
    ctx->tintMade = 1;
    TailPut<uint32_t>(record, kTailTintRebuild, 0);
  }
  // Reached with null when no rebuild was requested and no earlier bitmap is held.
  if (!ctx->tintBitmap) return 0;
  const ImmdTintBitmap tint{ctx->tintBitmap, ctx->tintSizes[0], ctx->tintSizes[1], ctx->tintSizes[2], 1};
  if (setTint(&tint, 0, 0, 1, e) != IMMD_OK) {
    // A refused bitmap is not kept. Since the rebuild flag is already 0, later calls stop at the
    // null test above until the flag is set to 1 again.
    FreeTintBlockBitmap(ctx->tintBitmap);
    ctx->tintBitmap = nullptr;
    ctx->tintMade = 0;
    return 0;
  }
  // From here tintState records what the engine has accepted: each colour and the logical function
  // are noted after their call succeeds, and valid is set last.
  ctx->tintState.patternKind = 3;
  ctx->tintState.patternFlag = 1;
  uint32_t black = 0x000000, white = 0xFFFFFF;
  if (setColor(&black, 0, e) != IMMD_OK) return 0;
  ctx->tintState.colour[0] = uint8_t(black);
  if (setColor(&white, 1, e) != IMMD_OK) return 0;
  ctx->tintState.colour[1] = uint8_t(white);
  // Background is 0 during the fill and set to 1 after it; that last call also has to succeed for
  // a return of 1.
  if (setBackground(0, e) != IMMD_OK) return 0;
  const uint16_t rop = mode == 0 ? 0xF0 : 0xA0;
  if (setLogical(rop, e) != IMMD_OK) return 0;
  ctx->tintState.logicalFunc = rop;
  ctx->tintState.valid = true;
  if (fill(0, e) != IMMD_OK) return 0;
  return setBackground(1, e) == IMMD_OK ? 1 : 0;
}

// Builds the bitmap afresh and passes it to the engine as a band layer with its own colours.
// Unlike ApplyTintBlock it keeps nothing in the context, and after a successful engine call it
// does not free the bitmap.
int32_t SetTintBlockLayer(uint8_t* record) {
  DsplContext* ctx = ContextOf(Player::F, record);
  if (!ctx || !ctx->engine) return 0;
  const jsr::View rec = RecordView(record);
  const bool colour = rec.U16(jsr::kColor) == 2;
  TintBlockRequest request;
  request.bitCount = 8;
  request.pageWidth = int32_t(rec.U32(jsr::kSheetWidth));
  request.pageHeight = int32_t(rec.U32(jsr::kSheetHeight));
  request.monochrome = colour ? 0 : 1;
  request.globalOutput = 1;
  TintBlockResult result;
  const std::string ini = rec.Text(jsr::kIniPath, jsr::kIniPathSize);
  uint8_t* bits = CreateTintBlockBitmap(request, record + kTintStampRecord, ini.c_str(), &result,
                                        NameAt(record, jsr::kUserName), NameAt(record, kComputerName));
  if (!bits) return 0;
  ImmdImageRecord image{bits, int32_t(result.width), int32_t(result.height), int32_t((result.width + 7) / 8), 1};
  const uint32_t modeBits = rec.U32(kLayerMode);
  // Bit 5 wins over bit 6: 0x60 gives 2, 0x40 gives 1 and neither bit gives 0.
  const uint16_t layerMode = (modeBits & 0x20) ? 2 : uint16_t((modeBits >> 6) & 1);
  // The low byte of the colour word becomes the top byte of both layer colours. With 0x80 and
  // magenta, the foreground is 0x80FF00FF and the background 0x80FFFFFF.
  const uint32_t a = uint32_t(uint8_t(ctx->colourWords[1])) << 24;
  uint32_t c = 0;
  if (colour) {
    // Magenta is tested first and so wins if both bytes are 0xFF. With neither, or on a monochrome
    // job, the foreground stays black.
    if (record[kTintMagenta] == 0xFF) c = 0xFF00FF;        // bytes FF, 00, FF
    else if (record[kTintCyan] == 0xFF) c = 0xFFFF00;      // bytes 00, FF, FF
  }
  // A set bit (stamp and pattern) takes the foreground, a clear bit the white
  // background: the engine paints a set bit with color1, a clear one with color0.
  const ImmdLayerColors colours{c | a, 0xFFFFFFu | a};
  auto set = Immd<PFN_IMMDSetBandLayerEx>(ctx, 1111);
  // A missing entry point and a refusal by the engine share this path, because in both cases the
  // bitmap still belongs to this function.
  if (!set || set(&image, &colours, layerMode, 15, ctx->engine, request.pageWidth, request.pageHeight) != IMMD_OK) {
    // The engine did not take the bitmap.
    FreeTintBlockBitmap(bits);
    return 0;
  }
  return 1;
}

}  // namespace zvout
