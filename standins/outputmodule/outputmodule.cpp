// Stand-in for the page-language output module. It answers the ordinals the
// players bind and records every call, in call order, into the output record
// it was given (ordinal 100 kind 2), so that its data reaches the port like
// any printer data. Each record: a 4-byte ASCII tag, a u32 little-endian
// payload length, the payload:
//   "ZOJB" job start: u32 ordinal (2210 or 10), then for 2210 the 24-byte
//          output start record
//   "ZOCB" colour block (256 bytes)
//   "ZOPG" page start (ordinal 11): u32 page number from 1, u16 plane depth
//          (5 when job record +700 bit 2 is set, else 8), u16 0, the 18-byte
//          page band record of the page's ordinal 2100 (or zeros), u32 the
//          output mode passed by zvoutm (or 0)
//   "ZOBD" DataOut4: u32 band, u32 plane id, u32 compressed flag, u32 size,
//          the bytes
//   "ZOFB" ordinal-12 band: box (4 x i32), u32 row bytes, rows record
//          (4 x u32), u16 band, u16 kind, u32 length, u32 margin, the pixels
//   "ZOPA" abort page: the 18-byte page band record
//   "ZOPE" page end: u32 variant
//   "ZORS" settings change (empty); "ZOJE" job end (empty)
// The driver INI section [zvvkxout] scripts failures: FailOrdinal=n with
// FailResult=r makes ordinal n return r; DataOutBand=b, DataOutPlane=p,
// DataOutResult=r (-1000 or -5) make that DataOut4 call return r.
// PageFiles=DIR writes each page's planes into DIR (page files, below); a
// buffer that cannot be decoded fails its DataOut4 call.
// Form=vkx switches to the page-language form (vkx_form.h): no records; the
// band code that zvoutm forwards (ordinal 12) is painted page by page and
// written as VKX/Page print data. That form takes no DataOut4 planes (the
// call fails), and a page whose band code does not paint fails its page end.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/output_stream.h"
#include "output/player/output_module.h"
#include "standins/outputmodule/page_files.h"
#include "standins/outputmodule/vkx_form.h"
#include "platform/base/endian.h"
#include "platform/base/proc_cast.h"
#include "platform/base/ini.h"
#include "platform/base/types.h"
#include "render/spoolstream/job_settings.h"

namespace {

struct Handle {
  int32_t kind;
  const uint8_t* record;
  OutputStream* out;
  std::string ini;
};

struct Job {
  OutputStream* out = nullptr;
  const uint8_t* record = nullptr;
  std::string ini;
  uint32_t pages = 0;
  uint8_t pageBand[18] = {};
  zvstandin::PageFiles files;
  std::unique_ptr<zvstandin::VkxForm> vkx;  // the page-language form
};

// The INI of the last kind-1 handle; the scripted failures are read from it.
std::string g_ini;

int32_t Scripted(const std::string& ini, uint32_t ordinal, int32_t normal) {
  if (ini.empty()) return normal;
  int fail = int(GetPrivateProfileIntA("zvvkxout", "FailOrdinal", 0, ini.c_str()));
  if (fail != int(ordinal)) return normal;
  return int32_t(GetPrivateProfileIntA("zvvkxout", "FailResult", -1, ini.c_str()));
}

void Put(OutputStream* out, const char tag[4], const std::vector<uint8_t>& payload) {
  if (!out) return;
  uint8_t head[8];
  std::memcpy(head, tag, 4);
  zv::le::put32(head, 4, uint32_t(payload.size()));
  OutputStreamWrite(out, head, 8);
  if (!payload.empty()) OutputStreamWrite(out, payload.data(), DWORD(payload.size()));
}

void PutRaw(OutputStream* out, const std::string& bytes) {
  if (out && !bytes.empty()) OutputStreamWrite(out, bytes.data(), DWORD(bytes.size()));
}

// The page-language form when the INI section asks for it: the resolution
// and the page's size without margins as the player reads them from the job
// record (sheet sizes by orientation, exchanged by the rotation flag).
std::unique_ptr<zvstandin::VkxForm> VkxFormOf(const std::string& ini, const uint8_t* record) {
  if (ini.empty() || !record) return nullptr;
  char form[16] = {};
  GetPrivateProfileStringA("zvvkxout", "Form", "", form, sizeof form, ini.c_str());
  if (std::strcmp(form, "vkx") != 0) return nullptr;
  namespace jsr = zv::spoolstream::jsr;
  const bool upright = zv::le::get16(record, jsr::kOrientation) == 1;
  int32_t w = int32_t(zv::le::get32(record, upright ? jsr::kSheetWidth : jsr::kSheetHeight));
  int32_t h = int32_t(zv::le::get32(record, upright ? jsr::kSheetHeight : jsr::kSheetWidth));
  if (zv::le::get16(record, jsr::kRotationFlag)) std::swap(w, h);
  return std::make_unique<zvstandin::VkxForm>(zv::le::get16(record, jsr::kResolutionX), w, h);
}

void Add32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Add16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void AddBytes(std::vector<uint8_t>& v, const void* p, size_t n) {
  if (!p) {
    v.insert(v.end(), n, 0);
    return;
  }
  auto* b = static_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}

int32_t StartJob(void** out, intptr_t h1, intptr_t h2, const void* startRecord, uint32_t ordinal) {
  auto* a = reinterpret_cast<Handle*>(h1);
  auto* b = reinterpret_cast<Handle*>(h2);
  if (!out || !a || !b) return -1;
  int32_t r = Scripted(a->ini, ordinal, 0);
  if (r < 0) return r;
  Job* job = new (std::nothrow) Job;
  if (!job) return -4;
  job->out = b->out;
  job->record = a->record;
  job->ini = a->ini;
  job->vkx = VkxFormOf(job->ini, job->record);
  if (job->vkx) {
    PutRaw(job->out, zvstandin::VkxForm::Header());
    *out = job;
    return 0;
  }
  std::vector<uint8_t> p;
  Add32(p, ordinal);
  if (ordinal == 2210) AddBytes(p, startRecord, 24);
  Put(job->out, "ZOJB", p);
  *out = job;
  return 0;
}

}  // namespace

// The exports have exactly the types the players call them through.
ZV_EXPORT intptr_t OmCreate(int32_t kind, const void* recordIn, const char* ini, intptr_t, intptr_t, void* outIn) {
  const auto* record = static_cast<const uint8_t*>(recordIn);
  auto* out = static_cast<OutputStream*>(outIn);
  if (kind == 10) {
    if (!record) return 0;
    return intptr_t((uint32_t(zv::le::get16(record, 5334)) << 16) | zv::le::get16(record, 5336));
  }
  if (kind != 1 && kind != 2) return 0;
  Handle* h = new (std::nothrow) Handle{kind, record, out, ini ? ini : ""};
  if (h && ini) g_ini = ini;
  return reinterpret_cast<intptr_t>(h);
}

ZV_EXPORT void OmRelease(int32_t, intptr_t handle) { delete reinterpret_cast<Handle*>(handle); }

ZV_EXPORT int32_t OmStartJob(void** out, intptr_t h1, intptr_t h2, const void* start, const void*, const char*) {
  return StartJob(out, h1, h2, start, 2210);
}

ZV_EXPORT int32_t OmStartJobM(void** out, intptr_t h1, intptr_t h2, const void*, const char*) {
  return StartJob(out, h1, h2, nullptr, 10);
}

ZV_EXPORT void OmColourBlock(void* jobIn, int32_t, const void* block, uint32_t size, uint32_t) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job || job->vkx) return;
  std::vector<uint8_t> p;
  AddBytes(p, block, size == 256 ? 256 : 0);
  Put(job->out, "ZOCB", p);
}

ZV_EXPORT void OmPageBand(void* jobIn, const void* band) {
  Job* job = static_cast<Job*>(jobIn);
  if (job && band) std::memcpy(job->pageBand, band, 18);
}

ZV_EXPORT int32_t OmPageStart(void* jobIn, intptr_t mode) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return -1;
  int32_t r = Scripted(job->ini, 11, 0);
  if (r < 0) return r;
  ++job->pages;
  if (job->vkx) {
    job->vkx->PageStart();
    return 0;
  }
  std::vector<uint8_t> p;
  Add32(p, job->pages);
  // Job record +700 bit 2 asks for planes of depth 5, as the player's page start reads it.
  const uint16_t depth = job->record && (zv::le::get16(job->record, 700) & 0x4) ? 5 : 8;
  Add16(p, depth);
  Add16(p, 0);
  AddBytes(p, job->pageBand, 18);
  Add32(p, mode ? *reinterpret_cast<const uint32_t*>(mode) : 0);
  if (!job->ini.empty()) {
    char dir[260] = {};
    GetPrivateProfileStringA("zvvkxout", "PageFiles", "", dir, sizeof dir, job->ini.c_str());
    if (dir[0]) job->files.Start(dir, job->pages, job->pageBand, depth);
  }
  std::memset(job->pageBand, 0, sizeof job->pageBand);
  Put(job->out, "ZOPG", p);
  return 0;
}

ZV_EXPORT int32_t OmPageEnd(void* jobIn, intptr_t variant) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return -1;
  int32_t r = Scripted(job->ini, 13, 0);
  if (r < 0) return r;
  if (job->vkx) {
    std::string data, error;
    if (!job->vkx->PageEnd(&data, &error)) {
      std::fprintf(stderr, "zvvkxout: page %u: %s\n", job->pages, error.c_str());
      return -1;
    }
    PutRaw(job->out, data);
    return 0;
  }
  std::vector<uint8_t> p;
  Add32(p, uint32_t(variant));
  Put(job->out, "ZOPE", p);
  if (!job->files.End()) return -1;
  return 0;
}

ZV_EXPORT int32_t OmSettings(void** jobp, intptr_t, intptr_t, void* jobIn) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return -1;
  int32_t r = Scripted(job->ini, 2200, 0);
  if (r < 0) return r;
  if (!job->vkx) Put(job->out, "ZORS", {});
  if (jobp) *jobp = job;
  return 0;
}

ZV_EXPORT int32_t OmDataOut4(void* jobIn, uint32_t band, const void* buffer, uint32_t size, uint32_t plane,
                             uint32_t compressed) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return -1;
  if (job->vkx) {
    std::fprintf(stderr, "zvvkxout: the VKX/Page form takes forwarded band code, not DataOut4 planes\n");
    return -1;
  }
  if (!job->ini.empty()) {
    int b = int(GetPrivateProfileIntA("zvvkxout", "DataOutBand", -1, job->ini.c_str()));
    int pl = int(GetPrivateProfileIntA("zvvkxout", "DataOutPlane", -1, job->ini.c_str()));
    if (b == int(band) && pl == int(plane))
      return int32_t(GetPrivateProfileIntA("zvvkxout", "DataOutResult", -1, job->ini.c_str()));
  }
  std::vector<uint8_t> p;
  Add32(p, band), Add32(p, plane), Add32(p, compressed), Add32(p, size);
  AddBytes(p, buffer, size);
  Put(job->out, "ZOBD", p);
  if (job->files.Active() && !job->files.Band(band, plane, static_cast<const uint8_t*>(buffer), size, compressed))
    return -1;
  return 0;
}

ZV_EXPORT void OmAbortPage(void* jobIn, const void* band) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return;
  if (job->vkx) {
    job->vkx->PageStart();  // the page's calls are dropped
    return;
  }
  std::vector<uint8_t> p;
  AddBytes(p, band, 18);
  Put(job->out, "ZOPA", p);
}

// (job, box {x0, y0, x1 + 1, y1 + 1}, band image {u32 row bytes, u32, at
// byte 8 the pixels}, 0, band rows {0, first row, band width, end row}, band
// info {u16 band, u16 kind, u32 length, u32 margin}).
struct BandImage {
  uint32_t rowBytes;
  uint32_t reserved;
  const uint8_t* pixels;
};
struct BandInfo {
  uint16_t band;
  uint16_t kind;
  uint32_t length;
  uint32_t margin;
};

ZV_EXPORT int32_t OmBand(void* jobIn, const int32_t* box, const void* imageIn, intptr_t, const void* rowsIn,
                         const void* infoIn) {
  Job* job = static_cast<Job*>(jobIn);
  const auto* image = static_cast<const BandImage*>(imageIn);
  const auto* rows = static_cast<const uint32_t*>(rowsIn);
  const auto* info = static_cast<const BandInfo*>(infoIn);
  if (!job || !box || !image || !rows || !info) return -1;
  int32_t r = Scripted(job->ini, 12, 0);
  if (r < 0) return r;
  if (job->vkx) {
    job->vkx->Band(info->kind, info->band, info->kind == 0x101 ? nullptr : image->pixels, info->length, rows,
                   info->margin);
    return 0;
  }
  std::vector<uint8_t> p;
  for (int i = 0; i < 4; ++i) Add32(p, uint32_t(box[i]));
  Add32(p, image->rowBytes);
  for (int i = 0; i < 4; ++i) Add32(p, rows[i]);
  Add16(p, info->band), Add16(p, info->kind), Add32(p, info->length), Add32(p, info->margin);
  AddBytes(p, image->pixels, info->length);
  Put(job->out, "ZOFB", p);
  return 0;
}

ZV_EXPORT void OmEndJob(void* jobIn) {
  Job* job = static_cast<Job*>(jobIn);
  if (!job) return;
  if (!job->vkx) Put(job->out, "ZOJE", {});
  delete job;
}

ZV_CHECK_PROC_TYPE(OmCreate, zvout::PFN_OmCreate);
ZV_CHECK_PROC_TYPE(OmRelease, zvout::PFN_OmRelease);
ZV_CHECK_PROC_TYPE(OmStartJob, zvout::PFN_OmStartJob);
ZV_CHECK_PROC_TYPE(OmStartJobM, zvout::PFN_OmStartJobM);
ZV_CHECK_PROC_TYPE(OmColourBlock, zvout::PFN_OmColourBlock);
ZV_CHECK_PROC_TYPE(OmPageBand, zvout::PFN_OmPageRecord);
ZV_CHECK_PROC_TYPE(OmPageStart, zvout::PFN_OmPage);
ZV_CHECK_PROC_TYPE(OmPageEnd, zvout::PFN_OmPage);
ZV_CHECK_PROC_TYPE(OmSettings, zvout::PFN_OmSettings);
ZV_CHECK_PROC_TYPE(OmDataOut4, zvout::PFN_OmDataOut4);
ZV_CHECK_PROC_TYPE(OmAbortPage, zvout::PFN_OmPageRecord);
ZV_CHECK_PROC_TYPE(OmBand, zvout::PFN_OmBand);
ZV_CHECK_PROC_TYPE(OmEndJob, zvout::PFN_OmEndJob);

// Exported, and rewritten in place when the module loads.
ZV_EXPORT ZvOrdinal zv_ordinals[];
ZvOrdinal zv_ordinals[] = {
    {100, reinterpret_cast<void*>(&OmCreate)},      {101, reinterpret_cast<void*>(&OmRelease)},
    {2210, reinterpret_cast<void*>(&OmStartJob)},   {10, reinterpret_cast<void*>(&OmStartJobM)},
    {2220, reinterpret_cast<void*>(&OmColourBlock)}, {2100, reinterpret_cast<void*>(&OmPageBand)},
    {11, reinterpret_cast<void*>(&OmPageStart)},    {13, reinterpret_cast<void*>(&OmPageEnd)},
    {2200, reinterpret_cast<void*>(&OmSettings)},   {2002, reinterpret_cast<void*>(&OmDataOut4)},
    {2110, reinterpret_cast<void*>(&OmAbortPage)},  {12, reinterpret_cast<void*>(&OmBand)},
    {14, reinterpret_cast<void*>(&OmEndJob)},       {0, nullptr}};

namespace zvstandin {
// The ordinals this variant leaves out, ended by 0 (constant data of the
// variant's own source).
extern const uint32_t kOmittedOrdinals[];
}  // namespace zvstandin

namespace {

// Variants built for tests leave chosen ordinals out.
struct Omit {
  Omit() {
    size_t out = 0;
    for (size_t i = 0; zv_ordinals[i].ordinal; ++i) {
      bool skip = false;
      for (const uint32_t* o = zvstandin::kOmittedOrdinals; *o; ++o) skip = skip || *o == zv_ordinals[i].ordinal;
      if (!skip) zv_ordinals[out++] = zv_ordinals[i];
    }
    zv_ordinals[out] = {0, nullptr};
  }
};
Omit g_omit;

}  // namespace
