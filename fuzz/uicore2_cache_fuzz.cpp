// Arbitrary bytes as each cache file of UI core 2. The first byte picks the
// table (in the order of the cache save: FuncInfo2, AttrInfo2, FuncInfo,
// AttrInfo, HideInfo, DisInfo, RecoInfo, ProhInfo, PrioInfo, StrInfo,
// ModelInfo); the rest is the image. An image the table accepts must save to
// an image that loads again and saves to the same bytes; the loaded table then
// answers the rule questions of UI core 2. The bytes are also read as the
// cache file of a model through LoadCache.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/cfxinfo.h"
#include "ui/core/uicore2.h"

namespace {

using namespace UICore;

using fuzz_check::Require;

std::vector<ICFXClassInfo*> Tables(CUICore2& c) {
  return {&c.subsetFunctions, &c.subsetAttributes, &c.functions,     &c.attributes, &c.hideRules, &c.disableRules,
          &c.recommendations, &c.prohibitions,     &c.priorities,    &c.strings,    &c.model};
}

// The questions a dialog asks, over every function and item the tables name.
void Ask(CUICore2& core) {
  std::vector<DWORD> fids;
  for (const auto& [fid, ids] : core.functions.items) fids.push_back(fid);
  for (const auto& [key, groups] : core.hideRules.groups) fids.push_back(KeyFunction(key));
  for (const auto& [key, pairs] : core.recommendations.pairs) fids.push_back(KeyFunction(key));
  for (const auto& [key, partners] : core.prohibitions.keys) fids.push_back(CondFunction(key));
  for (const auto& [key, attrs] : core.attributes.attrs.merged()) fids.push_back(KeyFunction(key));
  if (fids.size() > 64) fids.resize(64);
  for (DWORD fid : fids) {
    std::vector<DWORD> items;
    core.GetItemIds(fid, items);
    items.push_back(0);
    if (items.size() > 16) items.resize(16);
    core.IsFunctionVisible(fid, 0);
    core.IsFunctionEnabled(fid, 0);
    for (DWORD iid : items) {
      core.IsItemVisible(fid, iid, 1, 0);
      core.IsItemEnabled(fid, iid, 0, 0);
      core.SelectItemById(fid, iid, 1, 0);
      WCHAR buf[64];
      core.GetItemAttribute(fid, iid, u"h", buf, 64);
      std::u16string n, v;
      for (int i = 0; i < 4; ++i) core.GetItemStrings(fid, iid, i, &n, &v);
      LONG x;
      core.GetCurrentItemAttributeInt(fid, u"s", &x, 0);
    }
    std::u16string y;
    core.GetCurrentItemYString(fid, &y, 0);
    core.SetCurrentItemXValue(fid, 5);
  }
  std::u16string s;
  std::vector<DWORD> langs;
  core.GetLanguageIds(langs);
  for (DWORD lang : langs) core.GetStringById(1, &s, static_cast<LANGID>(lang));
}

void AsCacheFile(const char16_t* tag, const uint8_t* image, size_t size) {
  std::filesystem::path folder = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\FUZZ\\CFGXBIN"));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  std::string name = zv::ToUtf8(std::u16string(tag)) + ".bin";
  Require(zv::ReplaceFileAtomic(folder / name, std::span<const uint8_t>(image, size)));
  for (DWORD type : {21u, 20u}) {
    CUICore2 core;
    // The other required tables are missing, so only a damaged image can be
    // told apart here: it must never crash the load.
    core.LoadCache(nullptr, u"FUZZ", nullptr, type, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CUICore2 core;
  std::vector<ICFXClassInfo*> tables = Tables(core);
  size_t pick = data[0] % tables.size();
  std::vector<uint8_t> image(data + 1, data + size);  // exactly sized: reads past the end are seen
  ICFXClassInfo* t = tables[pick];
  if (t->LoadBinary(image.data(), image.size())) {
    std::vector<BYTE> a = t->SaveBinary();
    if (!a.empty()) {
      CUICore2 again;
      ICFXClassInfo* u = Tables(again)[pick];
      Require(u->LoadBinary(a.data(), a.size()) == 1);
      std::vector<BYTE> b = u->SaveBinary();
      Require(a == b);
    }
    (void)t->DumpText();
    // Cache loads copy the subset tables into the current ones for types
    // other than 21; here the full tables are asked.
    if (pick == 0) core.functions = core.subsetFunctions;
    if (pick == 1) static_cast<AttributeInfo&>(core.attributes) = core.subsetAttributes;
    Ask(core);
  }
  if (data[0] < tables.size()) AsCacheFile(t->GetTagName(), image.data(), image.size());
  return 0;
}
