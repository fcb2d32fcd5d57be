// zvhost image: decodes a picture that the image library opens (BMP, RLF,
// baseline JPEG with the turn of its Exif block, uncompressed RGB TIFF) and
// writes it as a PNG. With
// no extra turn the picture goes through DecodeJpegEx, as the form view gets
// it; with --turn the library is set up with that extra turn. A refusal prints
// the library's code and its name.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/imgdecoder.h"

#include "tools/zvhost/host.h"
#include "tools/zvhost/rgb_png.h"

namespace zvhost {
namespace {

[[noreturn]] void Refused(int32_t code) {
  Fail(2, "image refused: " + std::to_string(code) + " " + zvimg::ImgCodeName(code));
}

int Image(const std::vector<std::string>& args) {
  int32_t turn = 0;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--turn" && i + 1 < args.size()) {
      const std::string& t = args[++i];
      if (t != "90" && t != "180" && t != "270" && t != "0") Fail(1, "--turn takes 90, 180 or 270");
      turn = std::stoi(t);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) Fail(1, "usage: zvhost image FILE OUT.png [--turn 90|180|270]");
  std::vector<uint8_t> bytes = ReadInputFile(files[0], uint64_t(256) << 20);

  // The library first, for its code.
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize);
  zvimg::ImgLibrary lib;
  lib.Init(pool.data(), zvimg::kMmsPoolSize);
  zvimg::ImageSource src;
  zvimg::MakeMemorySource(&src, bytes.data(), int32_t(bytes.size()));
  zvimg::ImageDecoder d(&lib);
  int32_t code = zvimg::ImgOpen(&d, nullptr, 1, 2, &src, nullptr);
  zvimg::DecodeParams params;
  params.turn = turn;
  if (!code) code = zvimg::ImgSetup(&d, &params);
  if (code) {
    zvimg::ImgClose(&d);
    Refused(code);
  }
  if (turn == 0) {
    zvimg::ImgClose(&d);
    int32_t size = 0, w = 0, h = 0;
    auto* block = static_cast<uint8_t*>(DecodeJpegEx(bytes.data(), int32_t(bytes.size()), &size, &w, &h));
    if (!block) Fail(2, "image refused: the picture has no pixels or is beyond the output budget");
    WriteRgbPng(files[1], w, h, block, (3 * int64_t(w) + 3) / 4 * 4);
    GlobalFree(block);
    std::printf("%s: %d x %d\n", files[1].c_str(), w, h);
    return 0;
  }
  const int32_t w = d.outWidth, h = d.outLines;
  if (w <= 0 || h <= 0 || int64_t(w) * h * 3 > zvimg::kDecodeOutputBudget) {
    zvimg::ImgClose(&d);
    Fail(2, "image refused: the picture has no pixels or is beyond the output budget");
  }
  std::vector<uint8_t> rows(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    code = zvimg::ImgSeekLine(&d, y);
    if (!code) code = zvimg::ImgReadLine(&d, rows.data() + size_t(y) * w * 3);
    if (code) {
      std::fprintf(stderr, "line %d: %d %s (the lines below stay black)\n", y, code, zvimg::ImgCodeName(code));
      std::fill(rows.begin() + long(size_t(y) * w * 3), rows.end(), 0);
      break;
    }
  }
  zvimg::ImgFinish(&d);
  zvimg::ImgClose(&d);
  WriteRgbPng(files[1], w, h, rows.data(), int64_t(w) * 3);
  std::printf("%s: %d x %d\n", files[1].c_str(), w, h);
  return 0;
}

CommandRegistrar imageCmd{{"image",
                           "  image FILE OUT.png [--turn 90|180|270]\n"
                           "                      decode a picture with the form image library (BMP, RLF, JPEG, TIFF)\n"
                           "                      and write it as a PNG; a refusal prints the library's code\n",
                           90, false, Image}};

}  // namespace
}  // namespace zvhost
