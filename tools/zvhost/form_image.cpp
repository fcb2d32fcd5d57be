// zvhost form-image: the page picture of a form file (or a bitmap, or a
// compressed page image) loaded as the page viewer of the form dialogs loads
// it (the page-image block, the decoders, the halving of very large
// pictures) and written as a PNG. With --view WxH the viewer also fits it
// into a client area of that size and renders it (reduced by the whole
// number that fits, as the dialogs show it); the rendered picture is written.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/rgb_png.h"
#include "ui/analyser/viewer.h"

namespace zvhost {
namespace {

int FormImage(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  int viewW = 0, viewH = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--view") {
      if (i + 1 == args.size() || std::sscanf(args[i + 1].c_str(), "%dx%d", &viewW, &viewH) != 2 || viewW <= 0 ||
          viewH <= 0 || viewW > 16384 || viewH > 16384)
        Fail(1, "form-image: --view needs a client size WxH, each 1 to 16384 (see zvhost form-image --help)");
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      Fail(1, "form-image: unknown option '" + args[i] + "' (see zvhost form-image --help)");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) Fail(1, "form-image: give FORM and OUT.png (see zvhost form-image --help)");
  const fs::path input = fs::absolute(files[0]);
  const std::u16string path = ToU16(input.string());
  int32_t w = 0, h = 0;
  zv::analyser::Bytes rgb;
  if (viewW) {
    zv::analyser::CPageImageViewer viewer;
    viewer.Current().requestedPath = path;
    bool fresh = false;
    if (viewer.LoadPage(&fresh) != 0) Fail(2, "form-image: " + files[0] + ": no page image to show");
    viewer.Update(RECT{0, 0, viewW, viewH});
    double scale = 1;
    viewer.Render(fresh, &scale);
    if (!viewer.DisplayRgb(w, h, rgb)) Fail(4, "form-image: the picture could not be rendered");
    std::printf("%s: %dx%d picture, shown reduced by %d as %dx%d\n", files[0].c_str(), viewer.Current().width,
                viewer.Current().height < 0 ? -viewer.Current().height : viewer.Current().height,
                viewer.Current().zoomDenominator, w, h);
  } else {
    zv::analyser::Bytes picture;
    if (!zv::analyser::LoadPictureFile(path, picture))
      Fail(2, "form-image: " + files[0] + ": no page image (missing file, no page-image block or bad data)");
    if (!zv::analyser::PictureRgb(picture, w, h, rgb)) Fail(2, "form-image: " + files[0] + ": not a picture shown here");
    std::printf("%s: %dx%d\n", files[0].c_str(), w, h);
  }
  WriteRgbPng(files[1], w, h, rgb.data(), int64_t{w} * 3);
  return 0;
}

CommandRegistrar formImageCmd{{"form-image",
                               "  form-image FORM OUT.png [--view WxH]\n"
                               "                      write the page image of a form file (.zfp), a bitmap or\n"
                               "                      a compressed page image (.zbp) as the page viewer loads\n"
                               "                      it; --view fits and renders it for a client area of WxH\n"
                               "                      as the form dialogs show it and writes that picture\n",
                               93, false, FormImage}};

}  // namespace
}  // namespace zvhost
