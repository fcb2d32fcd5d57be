// zvhost photo-sample: corrects the sample photograph (bitmap 2310 of the
// module the printer's INI names under UIResourceModule) with the photo
// renderer, taking the textures from the same module, and writes the result
// (and optionally the 256-entry palette as a 16 x 16 picture) as PNGs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/module_table.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/rgb_png.h"
#include "ui/jpeg/photoenhance.h"
#include "ui/jpeg/samplepicture.h"
#include "ui/controls/photosample.h"
#include "ui/framework/uiprocmgr.h"

namespace zvhost {
namespace {

// The whole text must be used up: "12x" stops after 2 of 3 characters and is refused. What stoi
// throws for text without digits or a number out of int's range is swallowed, so it ends in the
// same message.
int Number(const std::string& s, const char* what) {
  try {
    size_t n = 0;
    const int v = std::stoi(s, &n);
    if (n == s.size()) return v;
  } catch (...) {
  }
  Fail(1, std::string("photo-sample: ") + what + " must be a number");
}

// Settings come from the options or from the printer, the picture and textures from one module.
// The renderer corrects the pixels in place, and they are then turned into the layout the PNG
// writer takes.
int PhotoSample(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  int mode = -1, effect = 0, strength = 5;
  std::string palettePath;
  bool fromPrinter = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last is not recognised and counts as a plain
    // argument: "P out.png --mode" has three of them and ends in the usage text.
    const bool more = i + 1 < args.size();
    if (a == "--mode" && more) mode = Number(args[++i], "--mode");
    else if (a == "--effect" && more) effect = Number(args[++i], "--effect");
    else if (a == "--strength" && more) strength = Number(args[++i], "--strength");
    else if (a == "--palette" && more) palettePath = args[++i];
    else if (a == "--from-printer") fromPrinter = true;
    else plain.push_back(a);
  }
  if (plain.size() != 2)
    Fail(1, "usage: zvhost photo-sample PRINTER [--mode M] [--effect E] [--strength S] [--from-printer] OUT.png [--palette PAL.png]");

  // The UI resource module, found through the printer's driver INI.
  Printer pr(ToU16(plain[0]));
  PhotoEnhanceSettings set{56, 1, mode, effect, strength, {}};
  // The whole record is replaced, so --mode, --effect and --strength have no effect together with
  // --from-printer.
  if (fromPrinter) {
    // The record the extended settings' sample is corrected with, from the
    // printer's stored settings.
    const std::u16string name = ToU16(plain[0]);
    UIProc::CUIProcMgr manager(name.c_str(), pr.get(), 0, 0);
    if (!manager.Initialize(nullptr, 1))
      Fail(3, "photo-sample: the UI process manager of '" + plain[0] + "' cannot be opened");
    set = UIProc::RendererSettings(UIProc::BuildSampleSettings(&manager));
  }
  const std::string ini = ToUtf8(DataFileOf(pr.get()));
  DriverModuleCode code = -1;
  // Looks for the code whose key name is UIResourceModule, as GetModulePath takes a code and not a
  // name. The search ends at the first match; codes without a name are passed over, and -1 is left
  // when none of the 1000 fits.
  for (int c = 0; c < 1000 && code < 0; ++c)
    if (LPCSTR k = ModuleKeyName(static_cast<DriverModuleCode>(c)); k && zv::EqualsNoCase(ToU16(k), u"UIResourceModule"))
      code = static_cast<DriverModuleCode>(c);
  char path[MAX_PATH] = {};
  if (code < 0 || !GetModulePath(code, path, ini.c_str()))
    Fail(3, "the driver INI " + ini + " names no module under UIResourceModule");
  HMODULE mod = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) Fail(3, std::string("cannot load ") + path + " as a data file");

  // Bitmap 2310 through the sample reader the settings preview uses.
  zvphoto::SamplePicture picture;
  if (!zvphoto::LoadSamplePicture(mod, &picture)) {
    // The module is released before Fail, which ends the command.
    FreeLibrary(mod);
    Fail(3, "bitmap 2310 is missing or not an uncompressed 24-bit bottom-up bitmap with all its rows");
  }
  const int32_t w = picture.image.width, h = picture.image.height, stride = picture.image.stride;
  // A reference, not a copy: the renderer writes into these pixels and the conversion below reads
  // the corrected ones.
  std::vector<uint8_t>& bits = picture.pixels;

  const PhotoEnhanceImage im = picture.image;
  void* st = nullptr;
  // The renderer takes its textures from mod, so the module stays loaded until the renderer's
  // state has been freed.
  int status = PhotoEnhanceInit(&im, bits.data(), &st, mod);
  uint8_t palette[1024] = {};
  // The state exists only after a successful start, so it is processed and freed only then. A
  // failure of either step reaches the one status check after the cleanup.
  if (status == 0) {
    status = PhotoEnhanceProcess(st, &set, &im, bits.data(), palette);
    PhotoEnhanceFree(st);
  }
  FreeLibrary(mod);
  if (status) Fail(2, "photo renderer status " + std::to_string(status));

  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Rows are stored bottom-up and the PNG is written from the top: with h = 100, output row 0
      // reads stored row 99. Stored rows are stride bytes apart, while output rows are packed at w
      // * 3.
      const uint8_t* p = &bits[size_t(h - 1 - y) * stride + size_t(x) * 3];
      uint8_t* o = &rgb[(size_t(y) * w + x) * 3];
      // The stored order is blue, green, red; the PNG writer gets red first.
      o[0] = p[2], o[1] = p[1], o[2] = p[0];
    }
  WriteRgbPng(plain[1], w, h, rgb.data(), int64_t(w) * 3);
  std::printf("%s: %d x %d\n", plain[1].c_str(), w, h);
  if (!palettePath.empty()) {
    std::vector<uint8_t> pal(16 * 16 * 3);
    // Palette entries take four bytes, blue first, and the fourth is dropped. Entry k lands in
    // column k % 16 of row k / 16, so entry 17 is the second pixel of the second row.
    for (int k = 0; k < 256; ++k)
      pal[size_t(k) * 3] = palette[k * 4 + 2], pal[size_t(k) * 3 + 1] = palette[k * 4 + 1],
      pal[size_t(k) * 3 + 2] = palette[k * 4];
    WriteRgbPng(palettePath, 16, 16, pal.data(), 16 * 3);
  }
  return 0;
}

CommandRegistrar photoSampleCmd{{"photo-sample",
                                 "  photo-sample PRINTER [--mode M] [--effect E] [--strength S] [--from-printer] OUT.png [--palette PAL.png]\n"
                                 "                      correct the sample photograph of the printer's UI resource\n"
                                 "                      module and write it (and the palette) as PNGs; --from-printer\n"
                                 "                      takes mode, effect and strength from the printer's settings\n",
                                 91, false, PhotoSample}};

}  // namespace
}  // namespace zvhost
