// The recording engine: a test module with every IMMD ordinal (1000 to 1805)
// that writes one text line per call into the file named by
// $ZV_RECENGINE_LOG and answers 0, or the status scripted in
// $ZV_RECENGINE_STATUS ("ordinal=status,..."; for 1000 a status makes
// IMMDInit return null). Built in variants that leave chosen ordinals out
// (recengine::kOmitted, one small source per variant). At IMMDClosePage it calls the host callback with the
// sections scripted in $ZV_RECENGINE_SECTIONS (see Sections below).
// Not a deliverable.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/immd_api.h"
#include "platform/base/types.h"
#include "tools/recengine/recording.h"

namespace recengine {

void Line(const std::string& text) {
  const char* path = std::getenv("ZV_RECENGINE_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
  }
}

bool Scripted(uint32_t ordinal, long* status) {
  const char* s = std::getenv("ZV_RECENGINE_STATUS");
  if (!s) return false;
  std::string all(s);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(',', pos);
    std::string item = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    unsigned long ord = std::strtoul(item.c_str(), nullptr, 10);
    size_t eq = item.find('=');
    if (ord == ordinal && eq != std::string::npos) {
      *status = std::strtol(item.c_str() + eq + 1, nullptr, 0);
      return true;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

ImmdStatus Finish(uint32_t ordinal, std::string line) {
  long status = 0;
  bool scripted = Scripted(ordinal, &status);
  if (scripted) line += " -> " + std::to_string(status);
  Line(line);
  return static_cast<ImmdStatus>(scripted ? status : 0);
}

}  // namespace recengine

namespace {

using recengine::Line;
using recengine::Scripted;

// $ZV_RECENGINE_DETAIL=1 writes the contents of some records in place of
// "ptr": layer colours, layer and tint bitmaps.
bool Detail() {
  const char* d = std::getenv("ZV_RECENGINE_DETAIL");
  return d && d[0] == '1';
}

template <class T>
std::string Arg(T v) {
  if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_cv_t<std::remove_pointer_t<T>>;
    char b[96] = {};
    if (v && Detail()) {
      if constexpr (std::is_same_v<U, ImmdLayerColors>) {
        std::snprintf(b, sizeof b, "colours=%08X,%08X", unsigned(v->color1), unsigned(v->color0));
        return b;
      } else if constexpr (std::is_same_v<U, ImmdImageRecord>) {
        std::snprintf(b, sizeof b, "image=%dx%d/%d/%u", int(v->width), int(v->height), int(v->rowBytes),
                      unsigned(v->format));
        return b;
      } else if constexpr (std::is_same_v<U, ImmdTintBitmap>) {
        std::snprintf(b, sizeof b, "tint=%ux%u/%u/%u", unsigned(v->width), unsigned(v->height),
                      unsigned(v->rowBytes), unsigned(v->bitsPerPixel));
        return b;
      }
    }
    return v ? "ptr" : "null";
  } else if constexpr (std::is_floating_point_v<T>) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(v));
  } else {
    return std::to_string(static_cast<unsigned long long>(v));
  }
}

template <uint32_t Ord, class PFN>
struct Rec;
template <uint32_t Ord, class R, class... A>
struct Rec<Ord, R (*)(A...)> {
  static const char* name;
  static R Call(A... a) {
    std::string line = name;
    ((line += " " + Arg(a)), ...);
    long status = 0;
    bool scripted = Scripted(Ord, &status);
    if (scripted) line += " -> " + std::to_string(status);
    Line(line);
    // A band layer that the engine accepts is the engine's to free, as in
    // the real engine.
    if constexpr (Ord == 1110 || Ord == 1111) {
      ImmdImageRecord* image = std::get<0>(std::tuple<A...>(a...));
      if (image && (!scripted || status == 0)) std::free(image->data);
    }
    if constexpr (std::is_same_v<R, ImmdStatus>) return static_cast<ImmdStatus>(scripted ? status : 0);
    else return R{};
  }
};

// Each scripted section "id:length[:chunk+chunk][!]": the payload of `length`
// bytes (byte i = i * 7 + id) closed by the big-endian 32-bit sum of its bytes,
// announced with payload + 4 bytes (the monochrome engine's framing) and
// handed over in the given chunks, the checksum appended to the last one. A
// trailing "!" announces 4 bytes too few (a wrong length on request).
void Sections(ImmdEngine* e) {
  const char* s = std::getenv("ZV_RECENGINE_SECTIONS");
  if (!s || !e->callback) return;
  std::string all(s);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(';', pos);
    std::string item = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    bool shortLength = !item.empty() && item.back() == '!';
    if (shortLength) item.pop_back();
    unsigned id = 0, length = 0;
    if (std::sscanf(item.c_str(), "%u:%u", &id, &length) == 2) {
      std::vector<uint8_t> bytes(length);
      uint32_t sum = 0;
      for (uint32_t i = 0; i < length; ++i) sum += bytes[i] = uint8_t(i * 7 + id);
      for (int k = 3; k >= 0; --k) bytes.push_back(uint8_t(sum >> (8 * k)));
      uint32_t announced = shortLength ? length : length + 4;
      int32_t r = e->callback(0, uint16_t(id), nullptr, announced, e->user, nullptr);
      Line("host announce " + std::to_string(id) + " " + std::to_string(announced) + " -> " + std::to_string(r));
      size_t colon = item.find(':', item.find(':') + 1);
      std::string chunks = colon == std::string::npos ? std::to_string(length) : item.substr(colon + 1);
      size_t cp = 0;
      uint32_t offset = 0;
      while (cp < chunks.size()) {
        size_t ce = chunks.find('+', cp);
        uint32_t n = std::strtoul(chunks.c_str() + cp, nullptr, 10);
        if (ce == std::string::npos) n = uint32_t(bytes.size()) - offset;  // the last chunk takes the rest
        n = std::min<uint32_t>(n, uint32_t(bytes.size()) - offset);
        r = e->callback(0, uint16_t(id), bytes.data() + offset, n, e->user, nullptr);
        Line("host data " + std::to_string(id) + " " + std::to_string(n) + " -> " + std::to_string(r));
        offset += n;
        if (ce == std::string::npos) break;
        cp = ce + 1;
      }
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
}

}  // namespace

#define REC_NAME(ord, nm, ret, params) \
  template <>                          \
  const char* Rec<ord, PFN_##nm>::name = #nm;
IMMD_ENTRY_POINTS(REC_NAME)
#undef REC_NAME
template <>
const char* Rec<1805, PFN_IMMDSetTintBlock>::name = "IMMDSetTintBlock";

namespace {

ImmdEngine* RecInit(const ImmdInitInfo* info, const ImmdPageGeometry* g) {
  std::string line = "IMMDInit";
  if (info) {
    line += " callback=" + Arg(reinterpret_cast<void*>(info->callback)) + " user=" + Arg(info->userData) +
            " mode=" + Arg(info->outputMode) + " options=0x";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", info->optionFlags);
    line += hex;
    line += " resolution=" + Arg(info->resolution);
    if (info->outputMode == 0) {
      auto* m = reinterpret_cast<const ImmdMonoInitInfo*>(info);
      line += " selection=" + Arg(m->tableSelection) + " screenData=" + Arg(m->screenData) +
              " screen=" + (m->screen ? Arg(m->screen->width) + "x" + Arg(m->screen->height) + "/" +
                                          Arg(m->screen->rowBytes)
                                    : std::string("null")) +
              " budget=" + Arg(m->bandBudgetKb) + " value=" + Arg(m->resolutionValue) + " last=" + Arg(m->lastWord);
    }
  }
  if (g) line += " geometry=" + Arg(g->lastX) + "x" + Arg(g->lastY) + "/" + Arg(g->bandHeight);
  long status = 0;
  bool fail = Scripted(1000, &status);
  if (fail) line += " -> null";
  Line(line);
  if (fail || !info || !g) return nullptr;
  auto* e = new ImmdEngine{info->callback, info->userData, g->lastX + 1, g->lastY + 1, info->outputMode == 0};
  return e;
}

ImmdStatus RecEnd(ImmdEngine* e) {
  ImmdStatus s = Rec<1001, PFN_IMMDEnd>::Call(e);
  if (s == 0) delete e;
  return s;
}

ImmdStatus RecGetPageResource(int32_t* w, int32_t* h, ImmdEngine* e) {
  ImmdStatus s = Rec<1106, PFN_IMMDGetPageResource>::Call(w, h, e);
  if (e && w && h) {
    *w = e->width;
    *h = e->height;
  }
  return s;
}

ImmdStatus RecClosePage(ImmdEngine* e) {
  ImmdStatus s = Rec<1101, PFN_IMMDClosePage>::Call(e);
  if (e && s == 0) Sections(e);
  return s;
}

}  // namespace

#define REC_ENTRY(ord, nm, ret, params) {ord, reinterpret_cast<void*>(&Rec<ord, PFN_##nm>::Call)},
// Exported, and rewritten in place when the module loads.
ZV_EXPORT ZvOrdinal zv_ordinals[];
ZvOrdinal zv_ordinals[] = {IMMD_ENTRY_POINTS(REC_ENTRY){1805, reinterpret_cast<void*>(
                                                                            &Rec<1805, PFN_IMMDSetTintBlock>::Call)},
                                     {0, nullptr}};
#undef REC_ENTRY

namespace {

// Special entries and the left-out ordinals (the variant's own list, ended by
// 0), settled before anyone binds.
struct Setup {
  Setup() {
    size_t out = 0;
    for (size_t i = 0; zv_ordinals[i].ordinal; ++i) {
      ZvOrdinal e = zv_ordinals[i];
      bool skip = false;
      for (const uint32_t* o = recengine::kOmitted; *o; ++o) skip = skip || *o == e.ordinal;
      if (skip) continue;
      if (e.ordinal == 1000) e.fn = reinterpret_cast<void*>(&RecInit);
      if (e.ordinal == 1001) e.fn = reinterpret_cast<void*>(&RecEnd);
      if (e.ordinal == 1101) e.fn = reinterpret_cast<void*>(&RecClosePage);
      if (e.ordinal == 1106) e.fn = reinterpret_cast<void*>(&RecGetPageResource);
      if (void* data = recengine::DataEntry(e.ordinal)) e.fn = data;
      zv_ordinals[out++] = e;
    }
    zv_ordinals[out] = {0, nullptr};
  }
};
Setup g_setup;

}  // namespace
