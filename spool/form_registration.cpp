/*
 * Carries a form job from its settings to a finished form file. SplFormParams turns the settings
 * into the module's parameter block, and SplFormPaper works out each paper from the model's table
 * or the user sizes. SplRegisterForm must run first: it stores the block, the form number and the
 * file in the job, and makes that file the job's output. SplRegisterFormFile and SplEndFormFile
 * later work from those stored values. The module is loaded afresh for each step, so no pointer
 * into it may be kept in the job.
 */
#include "spool/form_registration.h"

// The model tables first: the system's fcntl.h defines names the platform's
// storage declarations use.
#include "common/cfgx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "spool/job.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;

namespace {

constexpr size_t kPpiHeader = 4;
constexpr size_t kPpiRecord = 42;

// A hundredth of an inch is 2.54 tenths of a millimetre, hence 127/50; the 25 rounds positive
// values to the nearest. For example, 850 gives (107950 + 25) / 50 = 2159.
int32_t Tenths(const jsr::View& v, size_t off) {
  const int32_t value = v.I16(off);
  // 0.1 mm when the unit word says so, else 1/100 inch.
  return v.I16(jsr::kUserSizes) == 1 ? value : (value * 127 + 25) / 50;
}

int32_t Resolution(const jsr::View& v, size_t off) {
  // The fallback also keeps SplFormPaper from dividing by zero.
  const int32_t r = v.U16(off);
  return r > 0 ? r : 600;
}

// The model's record of a paper code, or null.
const uint8_t* ModelPaperRecord(std::span<const uint8_t> ppi, uint16_t code) {
  if (ppi.size() < kPpiHeader) return nullptr;
  const uint32_t count = le::get32(ppi.data(), 0);
  // The count is cut to the whole records the image has room for, so too large a count cannot lead
  // past its end.
  const size_t n = std::min<size_t>(count, (ppi.size() - kPpiHeader) / kPpiRecord);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* r = ppi.data() + kPpiHeader + kPpiRecord * k;
    if (le::get16(r, 0) == code) return r;
  }
  return nullptr;
}

// The module's path from the printer's driver INI, loaded; null when missing.
HMODULE LoadFormModule(const SplJob& job) {
  char path[MAX_PATH] = {};
  if (job.iniPath.empty() || !GetModulePath(kPane5Module, path, job.iniPath.c_str())) return nullptr;
  return LoadLibraryA(path);
}

template <typename Fn>
Fn Ordinal(HMODULE m, int ordinal) {
  return reinterpret_cast<Fn>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)));
}

// A table image of the model (paper sizes or command levels), or empty.
std::vector<uint8_t> ModelTable(const SplJob& job, const jsr::View& v, int index) {
  char printer[260] = {};
  const std::string p = v.Text(jsr::kPrinterName, jsr::kPrinterNameSize);
  // At most 259 characters go into the zeroed buffer, which keeps the name terminated.
  std::memcpy(printer, p.data(), std::min<size_t>(p.size(), sizeof printer - 1));
  const std::string model = v.Text(jsr::kModelName, jsr::kModelNameSize);
  if (model.empty()) return {};
  GetModelDataSubfolder(model.c_str(), printer);
  HGLOBAL g = index == kCfgxCmdLevel ? GetCmdLevelTable(model.c_str(), printer, job.iniPath.c_str())
                                     : ReadCfgxBinTable(index, model.c_str(), printer);
  if (!g) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(g);
  const SIZE_T size = GlobalSize(g);
  std::vector<uint8_t> out;
  // An image that fails the check comes back empty, just like a missing table. The bytes are
  // copied because the global block is freed here in either case.
  if (CfgxCheckTableImage(index, bytes, size)) out.assign(bytes, bytes + size);
  GlobalFree(g);
  return out;
}

}  // namespace

form::FormPaper SplFormPaper(const jsr::View& v, uint16_t code, std::span<const uint8_t> ppi5mm) {
  form::FormPaper p{};
  p.paperCode = code;
  const int32_t resX = Resolution(v, jsr::kUnitWidth), resY = Resolution(v, jsr::kUnitDivisor);
  const uint8_t* r = code < 1000 && code != 256 ? ModelPaperRecord(ppi5mm, code) : nullptr;
  // A listed paper whose width is 0xFFFF has no size of its own and falls through to the user
  // sizes.
  if (r && le::get16(r, 6) != 0xFFFF) {
    // The model's paper: its sizes, and its printable dots at the resolution.
    p.width = le::get16(r, 6);
    p.height = le::get16(r, 8);
    // The record's dots count at 600 per inch. They are first cut to whole dots at the job's
    // resolution and then turned into 0.1 mm: 4800 dots at 300 dpi become 2400, then 2400 * 254 /
    // 300 = 2032. The product needs 64 bits, since two 16-bit values can exceed an int32_t.
    const int64_t dotsW = int64_t(le::get16(r, 10)) * resX / 600, dotsH = int64_t(le::get16(r, 12)) * resY / 600;
    p.printableWidth = static_cast<int32_t>(dotsW * 254 / resX);
    p.printableHeight = static_cast<int32_t>(dotsH * 254 / resY);
    return p;
  }
  // User paper: the settings' sizes less the margins (1/600 inch).
  p.width = Tenths(v, jsr::kPaperWidthWord);
  p.height = Tenths(v, jsr::kPaperLengthWord);
  const int32_t across = v.U16(jsr::kMargin5338) + v.U16(jsr::kMargin5342);
  const int32_t down = v.U16(jsr::kMargin5340) + v.U16(jsr::kMargin5344);
  // Both margins are summed before the conversion, so only one division rounds down: 100 + 100
  // gives 200 * 254 / 600 = 84.
  p.printableWidth = p.width - across * 254 / 600;
  p.printableHeight = p.height - down * 254 / 600;
  return p;
}

form::FormParams SplFormParams(const jsr::View& v, std::span<const uint8_t> ppi5mm) {
  form::FormParams f{};
  f.orientation = v.I16(jsr::kOrientation) == 1 ? 1 : 2;
  f.paper = SplFormPaper(v, v.U16(jsr::kPaperCode), ppi5mm);
  const uint16_t flags = v.U16(jsr::kLayoutFlags);
  if (flags & jsr::kLayoutPageLayout) {
    const uint16_t kind = v.U16(jsr::kLayoutKind);
    // Kinds 1 and 2 both put two pages on a sheet; an unlisted kind gives 0, as does a job without
    // page layout.
    f.pagesPerSheet = kind == 1 || kind == 2 ? 2 : kind == 3 ? 4 : 0;
  }
  f.scale = v.I16(jsr::kScalePercent);
  // The scale is held to its maximum first and then to 50-200, so 120 with a maximum of 100 gives
  // 100, and 30 gives 50. Without the flag the settings' percentage passes unchanged.
  if (flags & jsr::kLayoutScale)
    f.scale = std::clamp<int32_t>(std::min<int32_t>(f.scale, v.I16(jsr::kScaleMax)), 50, 200);
  f.outputPaper = SplFormPaper(v, v.U16(jsr::kOutputPaper), ppi5mm);
  f.resolution = v.I16(jsr::kResolutionX);
  f.two = 2;
  const bool colour = v.I16(jsr::kColor) == 2;
  f.colour = colour ? 1 : 2;
  f.word710 = v.I16(jsr::kFormWord710);
  const int16_t mode = v.I16(jsr::kRenderModeWord);
  if (mode == 0) {
    f.quality = 3;
  } else if (colour && mode == 2) {
    f.quality = 2;
  } else {
    // Reached by monochrome jobs with any mode but 0, and by colour jobs with a mode other than 0
    // and 2. Both bits of 0x60 give 0, 0x20 alone gives 16, and 0x40 alone or neither bit gives
    // 32.
    const uint16_t w = v.U16(jsr::kWord2870);
    f.quality = (w & 0x60) == 0x60 ? 0 : (w & 0x20) ? 16 : 32;
  }
  return f;
}

std::optional<uint32_t> SplFormDataOffset(int fd) {
  struct stat st;
  uint8_t b[4];
  // pread leaves the file position alone, so the caller has to seek to the offset itself.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4 || ::pread(fd, b, 4, 0) != 4)
    return std::nullopt;
  const uint32_t offset = le::get32(b, 0);
  // An offset equal to the file size passes: the header is then followed by no data yet.
  if (offset < 4 || offset > static_cast<uint64_t>(st.st_size)) return std::nullopt;
  return offset;
}

bool SplRegisterForm(SplJob& job, std::span<const uint8_t> settings) {
  auto refuse = [&] {
    job.Set(kFailed);
    return false;
  };
  jsr::View v(settings);
  HMODULE m = LoadFormModule(job);
  if (!m) return refuse();
  auto create = Ordinal<form::FormCreateFn>(m, form::kOrdinalCreate);
  if (!create) {
    FreeLibrary(m);
    return refuse();
  }
  const std::vector<uint8_t> ppi = ModelTable(job, v, kCfgxPpi5mm);
  // The block stays in the job because ordinal 20 gets the same one at the end.
  job.formParams = SplFormParams(v, ppi);
  job.formNumber = v.U32(jsr::kFormNumber);
  char path[form::kPathChars + 1] = {};
  const int32_t made = create(&job.formParams, job.frame.documentName.c_str(), job.formNumber, path);
  FreeLibrary(m);
  path[form::kPathChars] = 0;
  const std::string formFile(path, strnlen(path, form::kPathChars));
  if (!made || formFile.empty()) return refuse();
  job.formFile = formFile;  // ended by ordinal 9 from here on
  // A refusal from here on leaves formFile set, so SplEndFormFile still ends the file, while
  // formJob stays off and SplRegisterFormFile does nothing.
  const std::filesystem::path host = zv::MapPath(std::string_view(formFile));
  if (host.empty()) return refuse();
  // O_NOFOLLOW refuses a link as the last path component. O_NONBLOCK is there for a path that is
  // no regular file, which SplFormDataOffset then turns down; the flag is taken off again once the
  // file is accepted.
  const int fd = ::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse();
  const auto offset = SplFormDataOffset(fd);
  if (!offset || ::lseek(fd, static_cast<off_t>(*offset), SEEK_SET) != static_cast<off_t>(*offset)) {
    ::close(fd);
    return refuse();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The job owns the descriptor from here, positioned at the data offset so that output lands
  // behind the header.
  job.saveFd = fd;
  job.savePath = formFile;
  job.saveHostPath = host.string();
  job.outputBase = *offset;
  job.formJob = true;
  job.Set(kFileOutput);
  return true;
}

void SplRegisterFormFile(SplJob& job) {
  jsr::View v(job.sectionSettings);
  if (!job.formJob || v.I16(jsr::kColor) == 1 || v.U16(jsr::kAnalyserLevel) >= 100) return;
  HMODULE m = LoadFormModule(job);
  if (!m) return;
  if (auto reg = Ordinal<form::FormRegisterFn>(m, form::kOrdinalRegister)) {
    const std::vector<uint8_t> table = ModelTable(job, v, kCfgxCmdLevel);
    std::vector<uint16_t> levels;
    if (table.size() >= 2) {
      // The first word is the level count, limited to the whole words that follow: a 7-byte table
      // claiming 5 levels yields (7 - 2) / 2 = 2. Without a table the module gets a count of 0.
      const size_t n = std::min<size_t>(le::get16(table.data(), 0), (table.size() - 2) / 2);
      for (size_t i = 0; i < n; ++i) levels.push_back(le::get16(table.data(), 2 + 2 * i));
    }
    reg(job.formNumber, &job.formParams, static_cast<uint32_t>(levels.size()), levels.data(), job.formSide);
  }
  FreeLibrary(m);
}

void SplEndFormFile(SplJob& job) {
  if (job.formFile.empty() || job.formEnded) return;
  // Set before the module is loaded, so a failed load is not tried again by a later call.
  job.formEnded = true;
  HMODULE m = LoadFormModule(job);
  if (!m) return;
  if (auto end = Ordinal<form::FormEndFn>(m, form::kOrdinalEnd)) end(0, job.formFile.c_str());
  FreeLibrary(m);
}

}  // namespace zv::spl
