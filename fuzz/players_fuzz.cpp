// Starts a player (zvoutf, zvoutw or zvoutm, by the first byte) on the
// recording engine and the output-module stand-in with arbitrary values in
// the job record fields the start reads and arbitrary colour-table bytes,
// then ends or aborts it. Every start must either succeed and end cleanly or
// return 0 with nothing left behind.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cfgx.h"
#include "common/output_stream.h"
#include "fuzz/player_fuzz.h"
#include "output/player/job_record.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/module/rescontainer.h"

namespace {

namespace jsr = zv::spoolstream::jsr;
using EndFn = int32_t (*)(uint8_t*);

using player_fuzz::Host;
using player_fuzz::WriteFile;

// The static instance in the fuzz entry builds this once. The configuration tables are on disk and
// the log variable is cleared before Load is called with the recording driver's path.
struct World : player_fuzz::Players {
  World() {
    const std::filesystem::path drv = player_fuzz::RecordingDriver("C:\\FuzzDrv");
    auto table = [](int index, std::vector<uint8_t> b) {
      WriteFile(Host(std::string("C:\\ProgramData\\ZAVRO\\ZVFUZZ\\CFGXBIN\\") + CfgxTableFileName(index)), b);
    };
    std::vector<uint8_t> ori(4 + 16);
    zv::le::put16(ori.data(), 0, 2), zv::le::put16(ori.data(), 2, 9);
    zv::le::put16(ori.data(), 4, 12), zv::le::put16(ori.data(), 8, 5);
    zv::le::put16(ori.data(), 12, 9), zv::le::put16(ori.data(), 16, 4);
    table(kCfgxPaperOri, ori);
    // A 4-byte count is followed by records of 42 bytes, 88 bytes in all: the second record starts
    // at 46, and the last field at offset 38 ends exactly at the record's end. The count must
    // match the records written.
    std::vector<uint8_t> ppi(4 + 42 * 2);
    zv::le::put32(ppi.data(), 0, 2);
    for (int k = 0; k < 2; ++k) {
      uint8_t* r = ppi.data() + 4 + 42 * k;
      zv::le::put16(r, 0, k ? 12 : 9);
      zv::le::put16(r, 10, 4760), zv::le::put16(r, 12, 6814);
      // Only the two letters are copied; the zero-filled vector supplies what ends the names.
      std::memcpy(r + 14, "A4", 2), std::memcpy(r + 24, "A4", 2);
      zv::le::put32(r, 34, 59527), zv::le::put32(r, 38, 84189);
    }
    table(kCfgxPpi5mm, ppi);
    table(kCfgxPpi4mm, ppi);
    std::vector<uint8_t> free(8);
    zv::le::put32(free.data(), 0, 0x1C200000);
    table(kCfgxFreePaperSize, free);
    unsetenv("ZV_RECENGINE_LOG");
    Load(drv);
  }
};

// Claims the whole length as written and keeps nothing, so large output costs no memory. The
// caller must pass a valid count pointer.
BOOL Discard(HANDLE, LPVOID, DWORD length, LPDWORD written) {
  *written = length;
  return TRUE;
}

// The fields the start reads, in the order the input fills them (u16 unless
// marked as u32 by a width of 4).
struct FieldSpec {
  size_t off;
  int width;
};
// The order and widths are the input format: changing either shifts the bytes of every later field
// and gives saved inputs another meaning. The fields take 82 bytes, so with the selector byte a
// table follows in full only from byte 83 on.
constexpr FieldSpec kFields[] = {
    {jsr::kRotationFlag, 2}, {jsr::kSheetWidth, 4},  {jsr::kSheetHeight, 4},  {jsr::kOrientation, 2},
    {jsr::kPaperCode, 2},    {jsr::kColor, 2},       {jsr::kPrinterMemory, 4}, {jsr::kResolutionX, 2},
    {jsr::kResolutionY, 2},  {jsr::kLayoutFlags, 2}, {jsr::kOutputPaper, 2},  {jsr::kDuplexWord688, 2},
    {jsr::kStampMode, 2},    {jsr::kPaperOriSubstitute, 2}, {jsr::kStampOption, 2}, {jsr::kJobOptions2760, 4},
    {jsr::kJobOptions2764, 4}, {jsr::kJobFlags, 4},  {jsr::kWord2814, 2},     {jsr::kWord2870, 2},
    {jsr::kColorTableId, 2}, {jsr::kUnitWidth, 2},   {jsr::kUnitDivisor, 2},  {jsr::kMargin5338, 2},
    {jsr::kMargin5340, 2},   {jsr::kMargin5342, 2},  {jsr::kMargin5344, 2},   {jsr::kDeviceFlags5386, 4},
    {jsr::kDeviceFlags5390, 4}, {jsr::kDeviceFlags5394, 4}, {jsr::kMaxOffset, 2}, {jsr::kFormJob, 2}};

}  // namespace

// Byte 0 picks the player, the next bytes fill kFields, the remainder becomes the colour table,
// and the parity of the size picks the way a started job is closed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1) return 0;
  const int which = data[0] % 3;
  // A player without a start function is skipped, not reported.
  if (!world.start[which]) return 0;
  size_t pos = 1;
  std::vector<uint8_t> record(zvout::kJobRecordSize, 0);
  jsr::InitRecord(std::span<uint8_t>(record.data(), jsr::kSize));
  // The editor covers only the first kSize bytes of the larger job record; the handles and context
  // slots behind them go through TailPut and TailGet.
  jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, "C:\\FuzzDrv\\model.ini");
  e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVFUZZ");
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "Fuzz");
  for (const FieldSpec& f : kFields) {
    // Filling stops at the first field that does not fit, and later fields keep their initial
    // values. With three bytes left before a 4-byte field, those three become the table.
    if (pos + size_t(f.width) > size) break;
    if (f.width == 2)
      e.U16(f.off, zv::le::get16(data, pos));
    else
      e.U32(f.off, zv::le::get32(data, pos));
    pos += size_t(f.width);
  }
  // The rest is the colour table, resource 525 of every id the record may name.
  std::vector<uint8_t> table(data + pos, data + size);
  zv::res::Builder builder;
  std::string error;
  uint16_t id = e.view().U16(jsr::kColorTableId);
  // The id is read after the fields are filled, so the table is stored under the id the record
  // names. With no bytes left the container gets no entry, and the start meets a missing table.
  if (!table.empty()) builder.Add(zv::res::Key::Num(525), zv::res::Key::Num(id), 0, table, error);
  std::vector<uint8_t> container;
  if (!builder.Build(container, error)) return 0;
  std::filesystem::path file = Host("C:\\FuzzDrv\\res.bin");
  WriteFile(file, container);
  HMODULE resources = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  zvout::TailPut<HMODULE>(record.data(), zvout::kTailResourceModule, resources);
  OutputStreamOptions o{};
  o.callback = &Discard;
  OutputStream* stream = nullptr;
  OutputStreamCreate(&o, &stream);
  if (stream) stream->callbackUser = stream;
  zvout::TailPut<OutputStream*>(record.data(), zvout::kTailOutputRecord, stream);

  if (world.start[which](record.data()) == 1) {
    // Player 1 uses its own slot. Player 0 uses the preview slot if the job flags contain 0x400;
    // otherwise it shares the slot of player 2.
    size_t slot = which == 1 ? zvout::kTailSlotW
                  : (which == 0 && (e.view().U32(jsr::kJobFlags) & 0x400)) ? zvout::kTailSlotPreview
                                                                            : zvout::kTailSlotF;
    auto* head = zvout::TailGet<EndFn*>(record.data(), slot);
    // An odd input size calls the second entry, an even one the third, which is also the one used
    // after a failed start.
    if (head) (size & 1 ? head[1] : head[2])(record.data());
  } else {
    // A failed start may leave zvoutw's or zvoutm's context for the abort.
    for (size_t slot : {zvout::kTailSlotF, zvout::kTailSlotW, zvout::kTailSlotPreview})
      if (auto* head = zvout::TailGet<EndFn*>(record.data(), slot)) head[2](record.data());
  }
  // The stream and the module are released only after the player's last call, because the record
  // still holds pointers to both.
  if (stream) {
    stream->callbackUser = nullptr;
    OutputStreamClose(stream);
  }
  if (resources) FreeLibrary(resources);
  return 0;
}
