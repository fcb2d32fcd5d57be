/*
 * Carries one preview job from its settings record to a packed bitmap in the arranger's memory.
 * Open reads the driver INI and starts a replay job whose player works in a temporary folder; Page
 * feeds it page files, and End finishes the job and passes the page image to Deliver. The script
 * word read in Open is kept in mode_ and steers the later calls. A failed Page goes through
 * Abandon, which drops job_, so a null job_ marks a preview that has failed and both Page and End
 * test it first.
 */
#include "standins/jobcon/preview_form.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"

namespace zv::jobcon {

namespace jc = zv::spl::jobcon;
namespace jsr = zv::spoolstream::jsr;
namespace fs = std::filesystem;

namespace {

// A file that cannot be read comes back empty, so callers need to test only the size.
std::vector<uint8_t> ReadAll(const fs::path& p) { return zv::ReadWholeFileBytes(p).value_or(std::vector<uint8_t>()); }

}  // namespace

bool PreviewForm::Wanted(const void* settings, const OutputStream* stream) {
  return settings && !stream && (le::get32(settings, jsr::kJobFlags) & jc::kPreviewJobFlag) != 0;
}

std::unique_ptr<PreviewForm> PreviewForm::Open(const std::vector<uint8_t>& settings, std::string* error) {
  if (settings.size() < jsr::kSize) {
    *error = "no settings record";
    return nullptr;
  }
  const char* iniField = reinterpret_cast<const char*>(settings.data() + jsr::kIniPath);
  // The length is bounded by the field's size, since a path that fills the field has no
  // terminating zero.
  const std::string ini(iniField, strnlen(iniField, jsr::kIniPathSize));
  std::unique_ptr<PreviewForm> r(new PreviewForm);
  char mode[32] = {};
  GetPrivateProfileStringA("zvjcmod", "Preview", "", mode, sizeof mode, ini.c_str());
  r->mode_ = mode;
  char log[MAX_PATH] = {};
  GetPrivateProfileStringA("zvjcmod", "CallLog", "", log, sizeof log, ini.c_str());
  r->log_ = log;
  r->Log("begin");
  if (r->mode_ == "begin-fails") {
    *error = "the begin call is scripted to fail";
    return nullptr;
  }
  char path[MAX_PATH] = {};
  // A missing resource module is no error: resources_ stays null and the job starts without it.
  if (GetModulePath(kResourceModule, path, ini.c_str()))
    r->resources_ = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char player[MAX_PATH] = {};
  if (!GetModulePath(kPreviewDrvPageModule, player, ini.c_str())) {
    *error = "the driver INI names no PreviewDrvPageModule";
    return nullptr;
  }
  // A folder of this call's own for the player's page image.
  std::string tmpl = (fs::temp_directory_path() / "zvjcmod-XXXXXX").string();
  // mkdtemp writes the real name over the X's in tmpl. folder_ is set only after it succeeds, so
  // an early return leaves the destructor no folder to remove.
  if (!mkdtemp(tmpl.data())) {
    *error = "no preview folder can be made";
    return nullptr;
  }
  r->folder_ = tmpl;
  r->options_.resources = r->resources_;
  r->options_.previewDir = r->folder_;
  r->player_ = std::make_unique<zv::replay::ModulePlayer>(player, zv::replay::PlayerKind::Preview);
  r->job_ = std::make_unique<zv::replay::JobReplay>(*r->player_, r->options_);
  // Just the first kSize bytes go to the job, even when the caller's buffer is longer.
  if (!r->job_->Start(std::span<const uint8_t>(settings.data(), jsr::kSize))) {
    *error = r->job_->report().error + ": " + r->player_->error();
    return nullptr;
  }
  return r;
}

PreviewForm::~PreviewForm() { Abandon(); }

void PreviewForm::Log(const char* call) const {
  if (log_.empty()) return;
  std::ofstream out(zv::MapPath(std::string_view(log_)), std::ios::app);
  out << call << "\n";
}

// After a failed page the arranger unloads the module without the end call:
// the player and its folder go at once, the context stays until the end call
// or the module's unload.
void PreviewForm::Abandon() {
  // The job was built on the player and the player's options carry the resource handle, so they
  // are released in that order. Each step leaves its member null or empty, which lets the
  // destructor run this again after a failed page.
  job_.reset();
  player_.reset();
  if (resources_) FreeLibrary(resources_);
  resources_ = nullptr;
  std::error_code ec;
  // With ec a folder that cannot be removed is passed over instead of raising a filesystem error,
  // which must not leave the destructor.
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
}

bool PreviewForm::Page(const char* pageFile) {
  Log("page");
  if (!job_) {
    error_ = "the preview has failed already";
    return false;
  }
  if (mode_ == "page-fails") {
    error_ = "the page call is scripted to fail";
    Abandon();
    return false;
  }
  if (!pageFile) {
    error_ = "no page file";
    Abandon();
    return false;
  }
  const std::vector<uint8_t> bytes = ReadAll(zv::MapPath(std::string_view(pageFile)));
  namespace ph = zv::spoolstream::pagehead;
  zv::replay::Input page;
  if (bytes.size() >= ph::kSize && std::memcmp(bytes.data(), ph::kSignature, sizeof ph::kSignature) == 0) {
    page.pageHead = true;
    std::memcpy(&page.pageNumber, bytes.data() + ph::kPageNumber, sizeof page.pageNumber);
    // The stream is a view into bytes, which must therefore live until the job has played the
    // page.
    page.stream = std::span<const uint8_t>(bytes).subspan(ph::kSize);
  } else if (bytes.empty() || !zv::replay::OpenInput(bytes, &page, &error_)) {
    if (error_.empty()) error_ = std::string("cannot read the page file ") + pageFile;
    Abandon();
    return false;
  }
  // A record the replay cannot play (a device-font text run needs a font
  // source) fails the page: a preview without it would be a half-drawn page.
  if (!job_->Page(page) || !job_->report().notReplayed.empty()) {
    // The report belongs to the job, so the message is put together before Abandon destroys it.
    // Two unplayed records A and B give "records not replayed; A; B".
    error_ = job_->report().error.empty() ? "records not replayed" : job_->report().error;
    for (const std::string& n : job_->report().notReplayed) error_ += "; " + n;
    Abandon();
    return false;
  }
  pagePlayed_ = true;
  return true;
}

bool PreviewForm::End() {
  Log("end");
  // error_ still holds the failed page's reason here.
  if (!job_) return false;
  if (!job_->Finish()) {
    error_ = job_->report().error;
    return false;
  }
  // A job without a played page ends well, and the callback is not called.
  if (mode_ == "no-bitmap" || !pagePlayed_) return true;
  const std::vector<uint8_t> file = ReadAll(fs::path(folder_) / "page001.bmp");
  if (!Deliver(file)) return false;
  return true;
}

// The player's page image (a bitmap file: 8-bit grey or 32 bits, rows top
// down) as the scripted packed bitmap, through the arranger's callback.
bool PreviewForm::Deliver(const std::vector<uint8_t>& file) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    error_ = "the player left no page image";
    return false;
  }
  const int32_t w = le::geti32(file.data(), 18), hs = le::geti32(file.data(), 22);
  const uint32_t bpp = le::get16(file.data(), 28), offset = le::get32(file.data(), 10);
  const int64_t h = hs < 0 ? -int64_t(hs) : hs;
  // Rows are padded to a multiple of four bytes: 5 pixels of 8 bits take (5 + 3) & ~3 = 8 bytes.
  const size_t inStride = (size_t(w) * (bpp / 8) + 3) & ~size_t(3);
  // The tests of width and depth come before the division, so inStride is at least 4 when it
  // divides. Dividing the bytes left, rather than multiplying stride by height, cannot overflow.
  if (w <= 0 || h <= 0 || (bpp != 8 && bpp != 32) || offset > file.size() ||
      (file.size() - offset) / inStride < size_t(h)) {
    error_ = "the player's page image cannot be read";
    return false;
  }
  const uint32_t outBpp = mode_ == "24" ? 24 : mode_ == "32" ? 32 : mode_ == "colour-table" ? 8 : bpp;
  const size_t table = outBpp == 8 ? 1024 : 0;
  const size_t outStride = (size_t(w) * (outBpp / 8) + 3) & ~size_t(3);
  // Header, table and rows: 5 by 3 pixels at 24 bits have a stride of 16 and take 40 + 0 + 48 = 88
  // bytes. The sum is kept in 64 bits because the callback takes a 32-bit size.
  const uint64_t size = 40 + table + uint64_t(outStride) * uint64_t(h);
  if (size > 0xFFFFFFFFu) return false;
  jc::PreviewAllocFn alloc = nullptr;
  void* user = nullptr;
  // The arranger writes both values through context() after Open, so they are read only now.
  // Untouched bytes are zero and give a null callback.
  std::memcpy(&alloc, context_.data() + jc::kPreviewAlloc, sizeof alloc);
  std::memcpy(&user, context_.data() + jc::kPreviewUser, sizeof user);
  uint8_t* out = alloc ? static_cast<uint8_t*>(alloc(uint32_t(size), user)) : nullptr;
  if (!out) {
    error_ = "the arranger gave no bitmap memory";
    return false;
  }
  // Clearing the block also sets the header fields not written below and the padding at the end of
  // each row.
  std::memset(out, 0, size_t(size));
  le::put32(out, 0, 40);
  le::put32(out, 4, uint32_t(w));
  le::put32(out, 8, uint32_t(h));  // bottom-up
  le::put16(out, 12, 1);
  le::put16(out, 14, uint16_t(outBpp));
  le::put32(out, 20, uint32_t(outStride * size_t(h)));
  if (outBpp == 8) {
    le::put32(out, 32, 256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint8_t* e = out + 40 + 4 * i;
      // The grey table, or a tinted one (blue at half, red inverted).
      e[0] = mode_ == "colour-table" ? uint8_t(i / 2) : uint8_t(i);
      e[1] = uint8_t(i);
      e[2] = mode_ == "colour-table" ? uint8_t(255 - i) : uint8_t(i);
    }
  }
  const uint8_t* in = file.data() + offset;
  for (int64_t y = 0; y < h; ++y) {
    // y counts rows from the top of the picture. A negative height in the file means its rows
    // already run that way; otherwise they are read from the last one back. The output is always
    // bottom-up: with h = 3, y = 0 lands in row 2.
    const uint8_t* s = in + inStride * size_t(hs < 0 ? y : h - 1 - y);
    uint8_t* d = out + 40 + table + outStride * size_t(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t b, g, r;
      if (bpp == 8) {
        b = g = r = s[x];
      } else {
        b = s[4 * x];
        g = s[4 * x + 1];
        r = s[4 * x + 2];
      }
      if (outBpp == 8) {
        // The sum is taken as int and cannot overflow a byte: 200, 100 and 30 give 330 / 3 = 110.
        // A grey source has three equal values and keeps its level exactly.
        const uint8_t grey = uint8_t((b + g + r) / 3);
        // In the tinted table entry i is (i / 2, i, 255 - i); the pixel keeps
        // its grey level as its index.
        d[x] = grey;
      } else {
        uint8_t* p = d + size_t(x) * (outBpp / 8);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if (outBpp == 32) p[3] = 0;
      }
    }
  }
  return true;
}

}  // namespace zv::jobcon
