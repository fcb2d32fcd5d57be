// The JPEG decoder against libjpeg-turbo's TurboJPEG on the same files (made by
// the test corpus script in its bench mode): megapixels per second and the
// ratio per file, upright (DecodeJpeg against tjDecompress2 to RGB with fast
// IDCT and fast upsampling), and for quarter and half turns (the library set
// up with an extra turn against tjTransform then tjDecompress2).
// Both sides do the same work: DecodeJpeg allocates its output block (zeroed,
// rows padded to four bytes) on every call, so the library is given a block
// of the same size from the same kind of allocation (calloc) on every call,
// written at the same row pitch and freed after it. Before timing, the two
// outputs are compared (PSNR over every colour byte); a file whose outputs lie
// further apart than the two fast decodings can fails the run. The sides are
// timed in alternated rounds; the ratio printed is the median of the rounds'
// ratios library time / ours (above 1: we are faster), with its range.
//
// Run without arguments it measures with libjpeg-turbo's SIMD as found, then
// runs itself again with JSIMD_FORCENONE=1 for its scalar path.
//   zvbench_jpeg [DIR]   (DIR: where the files are made; default ./jpeg_bench)
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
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

// Rounds for a comparison whose sides take about ms milliseconds a call:
// about half a second of each side, 5 to 41 rounds.
int RoundsFor(double ms) { return std::clamp(int(500.0 / std::max(ms, 1e-3)), 5, 41) | 1; }

// The peak signal-to-noise ratio of two equally long byte strings, in dB
// (1000 for equal strings).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0) return 1000;
  return 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

// The lowest PSNR allowed between the two fast decodings of one file.
constexpr double kMinPsnr = 36;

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
  std::printf("%-28s %10s %10s %20s %8s\n", "file", "ours MP/s", "tj MP/s", "ratio tj/ours (range)", "PSNR dB");
  tjhandle dec = tjInitDecompress(), xf = tjInitTransform();
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize), line;
  bool failed = false;
  auto row = [](const char* name, double mp, const zvbench::RoundRatios& r, const char* psnr) {
    std::printf("%-28s %10.1f %10.1f %8.2f (%.2f-%.2f) %8s\n", name, mp / r.ours * 1e3, mp / r.theirs * 1e3, r.median,
                r.low, r.high, psnr);
  };
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const Bytes b(std::istreambuf_iterator<char>(in), {});
    int w = 0, h = 0, ss = 0, cs = 0;
    if (tjDecompressHeader3(dec, b.data(), b.size(), &w, &h, &ss, &cs) != 0) continue;
    const double mp = double(w) * h / 1e6;
    const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    const int pitch = (3 * w + 3) / 4 * 4;  // DecodeJpeg's rows
    const size_t total = size_t(pitch) * h;
    auto theirs = [&] {
      auto* out = static_cast<uint8_t*>(std::calloc(1, total));
      tjDecompress2(dec, b.data(), b.size(), out, w, pitch, h, TJPF_RGB, flags);
      std::free(out);
    };
    int32_t size = 0;
    void* probe = DecodeJpeg(b.data(), int32_t(b.size()), &size);
    const std::string name = f.filename().string();
    if (!probe) {
      const double t = zvbench::TimeOnce(theirs);
      std::printf("%-28s %10s %10.1f %20s %8s\n", name.c_str(), "refused", mp / t * 1e3, "-", "-");
      continue;
    }
    std::vector<uint8_t> ref(total);
    tjDecompress2(dec, b.data(), b.size(), ref.data(), w, pitch, h, TJPF_RGB, flags);
    const double psnr = size_t(size) == total ? Psnr(static_cast<const uint8_t*>(probe), ref.data(), total) : 0;
    GlobalFree(probe);
    char ps[16];
    std::snprintf(ps, sizeof ps, "%.1f", psnr);
    if (psnr < kMinPsnr) {
      std::fprintf(stderr, "jpeg: %s: the decodings differ (PSNR %.1f dB)\n", name.c_str(), psnr);
      failed = true;
    }
    auto ours = [&] {
      void* p = DecodeJpeg(b.data(), int32_t(b.size()), &size);
      GlobalFree(p);
    };
    row(name.c_str(), mp, zvbench::AlternateRatios(ours, theirs, RoundsFor(zvbench::TimeOnce(ours))), ps);
    if (name.find("_420.jpg") == std::string::npos || w > 2400) continue;
    // Turns: our extra turn against tjTransform + tjDecompress2.
    Bytes rgb(size_t(w) * h * 3);
    for (int turn : {90, 180, 270}) {
      if (!OursTurned(b, turn, pool, line)) continue;
      const int op = turn == 90 ? TJXOP_ROT270 : turn == 180 ? TJXOP_ROT180 : TJXOP_ROT90;
      unsigned char* dst = nullptr;
      unsigned long dstSize = 0;
      tjtransform t{};
      t.op = op;
      auto oursTurned = [&] { OursTurned(b, turn, pool, line); };
      const zvbench::RoundRatios r = zvbench::AlternateRatios(oursTurned, [&] {
        tjTransform(xf, b.data(), b.size(), 1, &dst, &dstSize, &t, 0);
        tjDecompress2(dec, dst, dstSize, rgb.data(), 0, 0, 0, TJPF_RGB, flags);
        tjFree(dst);
        dst = nullptr;
      }, RoundsFor(zvbench::TimeOnce(oursTurned)));
      const std::string label = "  turn " + std::to_string(turn);
      row(label.c_str(), mp, r, "");
    }
  }
  tjDestroy(dec);
  tjDestroy(xf);
  if (!scalar) {
    std::fflush(stdout);
    const std::string cmd = "JSIMD_FORCENONE=1 \"" + std::string(argv[0]) + "\" \"" + dir.string() + "\"";
    return std::system(cmd.c_str()) == 0 && !failed ? 0 : 1;
  }
  return failed ? 1 : 0;
}
