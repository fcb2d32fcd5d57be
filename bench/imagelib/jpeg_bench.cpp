// The JPEG decoder against libjpeg-turbo's TurboJPEG on the same files (made by
// the test corpus script in its bench mode): megapixels per second and the
// ratio per file, upright (DecodeJpeg against tjDecompress2 to RGB with fast
// IDCT and fast upsampling), and for quarter and half turns (the library set
// up with an extra turn against tjTransform then tjDecompress2).
//
// Run without arguments it measures with libjpeg-turbo's SIMD as found, then
// runs itself again with JSIMD_FORCENONE=1 for its scalar path.
//   zvbench_jpeg [DIR]   (DIR: where the files are made; default ./jpeg_bench)
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/imgdecoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs f enough times for about 0.3 s; seconds per run.
template <class F>
double Time(F&& f) {
  f();
  int n = 0;
  const double t0 = zvbench::NowMs();
  double s = 0;
  do {
    f();
    ++n;
    s = (zvbench::NowMs() - t0) / 1e3;
  } while (s < 0.3 && n < 200);
  return s / n;
}

// Our library with an extra turn; false when refused.
bool OursTurned(const Bytes& b, int turn, std::vector<uint8_t>& pool, std::vector<uint8_t>& line) {
  zvimg::ImgLibrary lib;
  lib.Init(pool.data(), zvimg::kMmsPoolSize);
  zvimg::ImageSource src;
  zvimg::MakeMemorySource(&src, b.data(), int32_t(b.size()));
  zvimg::ImageDecoder d(&lib);
  bool ok = false;
  if (zvimg::ImgOpen(&d, nullptr, 1, 2, &src, nullptr) == 0) {
    zvimg::DecodeParams p;
    p.turn = turn;
    if (zvimg::ImgSetup(&d, &p) == 0) {
      line.resize(size_t(d.outWidth) * 4);
      ok = true;
      for (int32_t i = 0; i < d.outLines && ok; ++i)
        ok = zvimg::ImgSeekLine(&d, i) == 0 && zvimg::ImgReadLine(&d, line.data()) == 0;
    }
    zvimg::ImgFinish(&d);
  }
  zvimg::ImgClose(&d);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "jpeg_bench";
  const bool scalar = std::getenv("JSIMD_FORCENONE") != nullptr;
  if (!fs::exists(dir / "bench_4000x3000_420.jpg")) {
    const std::string cmd = std::string(ZV_SOURCE_DIR) + "/ui/jpeg/tests/make_jpeg_corpus.sh " + dir.string() + " bench";
    if (std::system(cmd.c_str()) != 0) return 1;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".jpg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::printf("libjpeg-turbo %s\n", scalar ? "scalar (JSIMD_FORCENONE=1)" : "SIMD as found");
  std::printf("%-28s %10s %10s %8s\n", "file", "ours MP/s", "tj MP/s", "tj/ours");
  tjhandle dec = tjInitDecompress(), xf = tjInitTransform();
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize), line;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const Bytes b(std::istreambuf_iterator<char>(in), {});
    int w = 0, h = 0, ss = 0, cs = 0;
    if (tjDecompressHeader3(dec, b.data(), b.size(), &w, &h, &ss, &cs) != 0) continue;
    const double mp = double(w) * h / 1e6;
    Bytes rgb(size_t(w) * h * 3);
    const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    const double tj = Time([&] { tjDecompress2(dec, b.data(), b.size(), rgb.data(), w, 0, h, TJPF_RGB, flags); });
    int32_t size = 0;
    void* probe = DecodeJpeg(b.data(), int32_t(b.size()), &size);
    const std::string name = f.filename().string();
    if (!probe) {
      std::printf("%-28s %10s %10.1f %8s\n", name.c_str(), "refused", mp / tj, "-");
      continue;
    }
    GlobalFree(probe);
    const double ours = Time([&] {
      void* p = DecodeJpeg(b.data(), int32_t(b.size()), &size);
      GlobalFree(p);
    });
    std::printf("%-28s %10.1f %10.1f %8.2f\n", name.c_str(), mp / ours, mp / tj, ours / tj);
    if (name.find("_420.jpg") == std::string::npos || w > 2400) continue;
    // Turns: our extra turn against tjTransform + tjDecompress2.
    for (int turn : {90, 180, 270}) {
      if (!OursTurned(b, turn, pool, line)) continue;
      const double o = Time([&] { OursTurned(b, turn, pool, line); });
      const int op = turn == 90 ? TJXOP_ROT270 : turn == 180 ? TJXOP_ROT180 : TJXOP_ROT90;
      unsigned char* dst = nullptr;
      unsigned long dstSize = 0;
      tjtransform t{};
      t.op = op;
      const double r = Time([&] {
        tjTransform(xf, b.data(), b.size(), 1, &dst, &dstSize, &t, 0);
        tjDecompress2(dec, dst, dstSize, rgb.data(), 0, 0, 0, TJPF_RGB, flags);
        tjFree(dst);
        dst = nullptr;
      });
      std::printf("  turn %3d %-19s %10.1f %10.1f %8.2f\n", turn, "", mp / o, mp / r, o / r);
    }
  }
  tjDestroy(dec);
  tjDestroy(xf);
  if (!scalar) {
    std::fflush(stdout);
    const std::string cmd = "JSIMD_FORCENONE=1 \"" + std::string(argv[0]) + "\" \"" + dir.string() + "\"";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
  }
  return 0;
}
