// zvhost form-image: the page picture of a form file (or a bitmap, or a
// compressed page image) loaded as the page viewer of the form dialogs loads
// it (the page-image block, the decoders, the halving of very large
// pictures) and written as a PNG. With --view WxH the viewer shows it as the
// form dialogs do, in a window of that client size on the headless window
// system (fitted by a whole-number reduction, drawn with StretchDIBits on
// the window's DC), and the window's surface is written.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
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
          viewH <= 0 || viewW > 8192 || viewH > 8192)
        Fail(1, "form-image: --view needs a client size WxH, each 1 to 8192 (see zvhost form-image --help)");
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
    // The form dialogs' order: a newly loaded picture clears the client area
    // to the window background, then the viewer fits, renders and draws.
    HWND window = zv::CreateTestWindow(nullptr, viewW, viewH, GetSysColor(COLOR_WINDOW));
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc) Fail(4, "form-image: no window of " + std::to_string(viewW) + "x" + std::to_string(viewH));
    RECT client{};
    GetClientRect(window, &client);
    if (fresh) FillRect(dc, &client, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)));
    viewer.Update(client);
    double scale = 1;
    viewer.Render(fresh, &scale);
    if (viewer.Draw(window, dc, scale, client) == 0) Fail(4, "form-image: the picture could not be drawn");
    if (!zv::WriteDcPng(dc, files[1])) Fail(4, "form-image: " + files[1] + ": cannot be written");
    zv::analyser::Bytes shown;
    viewer.DisplayRgb(w, h, shown);
    std::printf("%s: %dx%d picture, shown reduced by %d as %dx%d in a window of %dx%d\n", files[0].c_str(),
                viewer.Current().width, viewer.Current().height < 0 ? -viewer.Current().height : viewer.Current().height,
                viewer.Current().zoomDenominator, w, h, viewW, viewH);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return 0;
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
                               "                      it; --view shows it as the form dialogs do, in a window\n"
                               "                      of client size WxH (each 1 to 8192), and writes the\n"
                               "                      window's surface\n",
                               93, false, FormImage}};

}  // namespace
}  // namespace zvhost
