// The JPEG decoder against independent decoders, over a corpus made by
// make_jpeg_corpus.sh (ImageMagick pictures encoded by cjpeg):
// - bit for bit against a plain model that takes the quantised coefficients
//   from libjpeg's jpeg_read_coefficients and applies the decoder's
//   dequantisation, inverse DCT, chroma replication and colour formulas;
// - within calibrated bounds against TurboJPEG's own fast decoding;
// - the extra turns against ImageMagick's rotations of the upright output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/jpegdecoder.h"
#include "ui/jpeg/tests/imgtest.h"
#include "ui/jpeg/tests/toolfiles.h"
// libjpeg after the platform headers: its TRUE and FALSE are macros.
#include <jpeglib.h>
#include <turbojpeg.h>

namespace zvimg {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Picture;
using test::ReadFile;

// The corpus is made on the first call and kept under the current directory. One known file stands
// for the whole set: while it exists the script is not run, so a changed script takes effect only
// after the directory is removed.
fs::path Corpus() {
  static fs::path dir;
  if (dir.empty()) {
    dir = fs::current_path() / "jpeg_corpus";
    if (!fs::exists(dir / "jtopt_rose_640x480_2x1_r1.jpg")) {
      const std::string cmd = std::string(ZV_SOURCE_DIR) + "/ui/jpeg/tests/make_jpeg_corpus.sh " + dir.string();
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  return dir;
}

// Sorted because directory_iterator gives no fixed order; failures then appear in the same
// sequence on every run.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> v;
  for (const auto& e : fs::directory_iterator(Corpus()))
    if (e.path().extension() == ".jpg") v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

// ---- The model --------------------------------------------------------------

inline int16_t W(int32_t v) { return int16_t(v); }
// Fixed-point product where 256 stands for 1.0. The division truncates towards zero, which a right
// shift would not: -1 * 362 / 256 is -1, while the shift gives -2. The bit-for-bit comparison
// depends on this.
inline int16_t Mul(int16_t x, int32_t k) { return W(int32_t(x) * k / 256); }

// One 8-point pass of the AAN inverse DCT: `step` is 8 for a column and 1 for a row. The factors
// are 362 = 1.414, 473 = 1.848, 277 = 1.082 and 669 = 2.613 in 1/256 units. Sums wrap to 16 bits
// at every step, so regrouping the terms can change results. An input with only d0 = 64 gives 64
// in all eight outputs.
void Aan(const int16_t* in, int step, int16_t* out) {
  const int16_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step], d4 = in[4 * step],
                d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
  int16_t t10 = W(d0 + d4), t11 = W(d0 - d4), t13 = W(d2 + d6), t12 = W(Mul(W(d2 - d6), 362) - t13);
  int16_t t0 = W(t10 + t13), t3 = W(t10 - t13), t1 = W(t11 + t12), t2 = W(t11 - t12);
  int16_t z13 = W(d5 + d3), z10 = W(d5 - d3), z11 = W(d1 + d7), z12 = W(d1 - d7);
  int16_t t7 = W(z11 + z13), z5 = Mul(W(z10 + z12), 473);
  int16_t t6 = W(z5 - Mul(z10, 669) - t7), t5 = W(Mul(W(z11 - z13), 362) - t6);
  int16_t t4 = W(Mul(z12, 277) - z5 + t5);
  // The fourth pair has its signs the other way round: output 3 takes t3 - t4 and output 4 takes
  // t3 + t4, which follows from how t4 is formed above.
  const int16_t o[8] = {W(t0 + t7), W(t1 + t6), W(t2 + t5), W(t3 - t4), W(t3 + t4), W(t2 - t5), W(t1 - t6), W(t0 - t7)};
  std::copy(o, o + 8, out);
}

// The decoded planes before colour conversion. Samples are signed and centred on 0 (-128 to 127),
// and planes are padded to whole 8 x 8 blocks, so they can be larger than the picture.
struct Model {
  bool ok = false;
  int w = 0, h = 0, nc = 0, hmax = 1, vmax = 1;
  std::vector<std::vector<int8_t>> plane;  // per component, padded blocks
  std::vector<int> planeW;
  // There is no range check: x and y must lie inside the padded plane of component c, in that
  // component's own resolution.
  int SampleAt(int c, int x, int y) const { return plane[c][size_t(y) * planeW[c] + x]; }
};

// Lets libjpeg do only the parsing and entropy decoding, then computes the samples here. A file
// that cannot be opened or read gives ok == false.
Model ReadModel(const fs::path& file) {
  Model m;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  // The default handler ends the process. Throwing instead leads to the catch below, so the
  // clean-up after it still runs and the caller sees ok == false.
  jerr.error_exit = [](j_common_ptr c) { throw c->err->msg_code; };
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return m;
  try {
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Gives the quantised coefficients, before any of libjpeg's own dequantisation or inverse DCT,
    // so those steps cannot influence the model.
    jvirt_barray_ptr* coefs = jpeg_read_coefficients(&cinfo);
    m.w = int(cinfo.image_width);
    m.h = int(cinfo.image_height);
    m.nc = cinfo.num_components;
    m.hmax = cinfo.max_h_samp_factor;
    m.vmax = cinfo.max_v_samp_factor;
    if (m.nc == 1) m.hmax = m.vmax = 1;
    // The AAN scale factors, which move part of the inverse DCT's multiplications into
    // dequantisation. 16384 stands for 1.0.
    static const uint16_t kScale[64] = {
        16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
        17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
        25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
        4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
        8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};
    for (int c = 0; c < m.nc; ++c) {
      jpeg_component_info* ci = &cinfo.comp_info[c];
      const int bw = int(ci->width_in_blocks), bh = int(ci->height_in_blocks);
      uint16_t q[64];
      // Shifting a 14-bit fraction by 12 leaves 2 fraction bits, and 2048 rounds to nearest. A
      // quantiser of 16 at position 0 gives (16384 * 16 + 2048) >> 12 = 64, which is 16 * 4.
      for (int i = 0; i < 64; ++i) q[i] = uint16_t((uint32_t(kScale[i]) * ci->quant_table->quantval[i] + 2048) >> 12);
      m.planeW.push_back(bw * 8);
      std::vector<int8_t> p(size_t(bw) * 8 * bh * 8);
      for (int by = 0; by < bh; ++by) {
        // Fetches one row of blocks, read-only. The pointer is asked for again for the next row,
        // as libjpeg may move the data.
        JBLOCKARRAY row = cinfo.mem->access_virt_barray((j_common_ptr)&cinfo, coefs[c], JDIMENSION(by), 1, FALSE);
        for (int bx = 0; bx < bw; ++bx) {
          int16_t d[64], ws[64], o[8];
          // libjpeg keeps both the coefficients and quantval in natural order, so one index serves
          // for both and no zigzag mapping is needed.
          for (int i = 0; i < 64; ++i) d[i] = W(int32_t(row[0][bx][i]) * q[i]);
          // Columns first, then rows. Because the products truncate, swapping the passes could
          // change low bits and break the exact comparison.
          for (int x = 0; x < 8; ++x) {
            Aan(d + x, 8, o);
            for (int y = 0; y < 8; ++y) ws[y * 8 + x] = o[y];
          }
          for (int y = 0; y < 8; ++y) {
            Aan(ws + y * 8, 1, o);
            // The shift by 5 removes the 2 fraction bits and divides by the 8 of the
            // two-dimensional transform. A lone first coefficient of 2 with quantiser 16 becomes 2
            // * 64 = 128, passes through both passes unchanged and gives 128 >> 5 = 4. The clamp
            // keeps the sample within int8_t.
            for (int x = 0; x < 8; ++x)
              p[size_t(by * 8 + y) * (bw * 8) + bx * 8 + x] = int8_t(std::clamp(o[x] >> 5, -128, 127));
          }
        }
      }
      m.plane.push_back(std::move(p));
    }
    jpeg_finish_decompress(&cinfo);
    m.ok = true;
  } catch (...) {
    m.ok = false;
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return m;
}

// Moves a centred value back to 0..255 and clamps it, since the colour formulas can leave that
// range.
uint8_t Sat(int v) { return uint8_t(std::clamp(v + 128, 0, 255)); }

Picture ModelPicture(const Model& m, bool passThrough = false) {
  Picture p{m.w, m.h, Bytes(size_t(m.w) * m.h * 3)};
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      uint8_t* o = &p.rgb[(size_t(y) * m.w + x) * 3];
      const int Y = m.SampleAt(0, x, y);
      if (m.nc == 1) {
        // No clamp is needed here: a sample of -128 to 127 always lands in 0..255.
        o[0] = o[1] = o[2] = uint8_t(Y + 128);
        continue;
      }
      // Replicates chroma without smoothing: with hmax 2, columns 4 and 5 both read chroma column
      // 2. Dividing by the maximum factors presumes chroma factors of 1 x 1.
      const int cx = x / m.hmax, cy = y / m.vmax;
      const int cb = m.SampleAt(1, cx, cy), cr = m.SampleAt(2, cx, cy);
      if (passThrough) {
        o[0] = uint8_t(Y + 128), o[1] = uint8_t(cb + 128), o[2] = uint8_t(cr + 128);
        continue;
      }
      // The weights have 14 fraction bits (22970 / 16384 = 1.402). The sum is shifted once,
      // rounding down. With Y = 0 and cr = 100, red is 2297000 >> 14 = 140, and Sat limits 268 to
      // 255.
      o[0] = Sat((Y * 16384 + 22970 * cr) >> 14);
      o[1] = Sat((Y * 16384 - 5637 * cb - 11699 * cr) >> 14);
      o[2] = Sat((Y * 16384 + 29032 * cb) >> 14);
    }
  return p;
}

// Our decoding in a turn state; the code of the open, set-up or first failing line.
int32_t Ours(const Bytes& bytes, int32_t turn, Picture* out) {
  // The size is read after Setup, when the turn is known. If a line fails, `out` still gets the
  // lines before it, so the code must be checked before the picture is used.
  test::Session s(bytes);
  int32_t code = s.Open();
  if (code) return code;
  code = s.Setup(turn);
  if (code) return code;
  out->w = s.dec.outWidth;
  out->h = s.dec.outLines;
  out->rgb = s.ReadAll(&code);
  return code;
}

std::string Name(const fs::path& p) { return p.filename().string(); }

TEST(JpegCorpus, BitForBitWithTheCoefficientModelInEveryTurn) {
  int exact = 0;
  for (const auto& f : CorpusFiles()) {
    const std::string n = Name(f);
    const Bytes bytes = ReadFile(f);
    Picture ours;
    const int32_t code = Ours(bytes, 0, &ours);
    // rfind with position 0 tests for a prefix. These files must fail with exactly this code, not
    // just fail.
    if (n.rfind("refused_", 0) == 0) {
      EXPECT_EQ(code, IMG_E_NOT_BASELINE) << n;
      continue;
    }
    // 8,200 pixels of two-line MCU rows (16 lines) need a band larger than the pool.
    if (n.find("8200x") != std::string::npos && (n.find("_2x2_") != std::string::npos || n.find("_1x2_") != std::string::npos)) {
      EXPECT_EQ(code, IMG_E_ROW_MEMORY) << n;
      continue;
    }
    ASSERT_EQ(code, 0) << n;
    const Model m = ReadModel(f);
    ASSERT_TRUE(m.ok) << n;
    const Picture want = ModelPicture(m);
    ASSERT_EQ(ours.w, want.w) << n;
    ASSERT_EQ(ours.h, want.h) << n;
    EXPECT_TRUE(ours.rgb == want.rgb) << n;
    ++exact;
    if (want.w > 1000) continue;  // the wide strips: upright only
    // Turned counts quarter turns, so 90, 180 and 270 become states 1, 2 and 3. The reference is
    // the model's picture, not our own upright output.
    for (int turn : {90, 180, 270}) {
      Picture t;
      ASSERT_EQ(Ours(bytes, turn, &t), 0) << n << " turn " << turn;
      const Picture tw = test::Turned(want, turn / 90);
      EXPECT_EQ(t.w, tw.w) << n;
      EXPECT_TRUE(t.rgb == tw.rgb) << n << " turn " << turn;
    }
  }
  // Guards against a corpus so small, or so heavily skipped, that the loop proves little.
  EXPECT_GE(exact, 60);
}

// The largest channel difference of two pictures of the same size and their
// PSNR in dB (99 when equal).
std::pair<int, double> Difference(const Bytes& ref, const Bytes& ours) {
  // `ours` must be at least as long as `ref`, and `ref` must not be empty, as its size is the
  // divisor. If every channel is off by 1, the mean square error is 1 and the PSNR about 48.1 dB.
  int maxDiff = 0;
  double se = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const int dv = std::abs(int(ref[i]) - int(ours[i]));
    maxDiff = std::max(maxDiff, dv);
    se += double(dv) * dv;
  }
  const double mse = se / double(ref.size());
  return {maxDiff, mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse)};
}

TEST(JpegCorpus, WithinBoundsOfTurboJpegFastDecoding) {
  tjhandle tj = tjInitDecompress();
  ASSERT_NE(tj, nullptr);
  double worstPsnr = 1e9;
  int worstDiff = 0;
  for (const auto& f : CorpusFiles()) {
    const std::string n = Name(f);
    // Leaves out the refused files, the CMYK ones and the 8,200-pixel strips, some of which do not
    // fit the pool.
    if (n.rfind("refused_", 0) == 0 || n.rfind("cmyk_", 0) == 0 || n.find("8200x") != std::string::npos) continue;
    Bytes bytes = ReadFile(f);
    Picture ours;
    const int32_t code = Ours(bytes, 0, &ours);
    ASSERT_EQ(code, 0) << n;
    Bytes ref(ours.rgb.size());
    // A pitch of 0 means tightly packed rows, matching ReadAll. The fast upsampling flag makes
    // TurboJPEG replicate chroma as our decoder does; smoothed chroma would differ for reasons
    // unrelated to correctness.
    ASSERT_EQ(tjDecompress2(tj, bytes.data(), bytes.size(), ref.data(), ours.w, 0, ours.h, TJPF_RGB,
                            TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
              0)
        << n;
    const auto [maxDiff, psnr] = Difference(ref, ours.rgb);
    // Bounds calibrated once over the corpus: the decoder truncates where
    // libjpeg-turbo rounds; a wrong constant or order breaks them at once.
    EXPECT_LE(maxDiff, 6) << n;
    // 45 dB corresponds to a mean square error of about 2.06, so this limits the error over the
    // whole picture while the line above limits single samples.
    EXPECT_GE(psnr, 45.0) << n;
    worstPsnr = std::min(worstPsnr, psnr);
    worstDiff = std::max(worstDiff, maxDiff);
  }
  std::printf("worst channel difference %d, worst PSNR %.2f dB\n", worstDiff, worstPsnr);
  tjDestroy(tj);
}

// A picture read back by djpeg as 8-bit RGB (grey pictures as grey levels in
// all three), with the fast inverse DCT and upsampling; empty on failure.
Bytes Djpeg(const fs::path& file) {
  // The result ends in .ppm, so CorpusFiles does not pick it up even though it lies in the corpus
  // directory.
  const fs::path out = file.parent_path() / (file.stem().string() + ".djpeg.ppm");
  const std::string cmd = "djpeg -dct fast -nosmooth -pnm -outfile '" + out.string() + "' '" + file.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  const Bytes ppm = ReadFile(out);
  fs::remove(out);
  // "P5" or "P6", width, height, 255, one white-space byte, the samples.
  if (ppm.size() < 2 || ppm[0] != 'P' || (ppm[1] != '5' && ppm[1] != '6')) return {};
  size_t at = 2;
  int fields[3] = {};
  for (int& v : fields) {
    while (at < ppm.size() && std::isspace(ppm[at])) ++at;
    while (at < ppm.size() && std::isdigit(ppm[at])) v = v * 10 + (ppm[at++] - '0');
  }
  // Skips exactly one byte. Skipping all white space would also swallow leading samples that
  // happen to have such values, for example 32.
  ++at;
  const size_t samples = size_t(fields[0]) * size_t(fields[1]);
  const bool grey = ppm[1] == '5';
  if (ppm.size() < at + samples * (grey ? 1 : 3)) return {};
  Bytes rgb;
  for (size_t i = 0; i < samples; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back(ppm[at + (grey ? i : 3 * i + size_t(c))]);
  return rgb;
}

// Optimised Huffman tables (jpegtran -optimize recodes the same coefficients
// with tables fitted to the picture, whose short codes carry large sizes)
// decode to the same pixels as the standard tables of their twin, in every
// turn, and within the calibrated bounds of djpeg's own decoding.
TEST(JpegCorpus, OptimisedTablesDecodeAsTheirStandardTwins) {
  int pairs = 0;
  for (const auto& f : CorpusFiles()) {
    const std::string n = Name(f);
    if (n.rfind("std_", 0) != 0) continue;
    // Replaces the 4-character prefix "std_" and keeps the rest of the name.
    const fs::path twin = f.parent_path() / ("jtopt_" + n.substr(4));
    SCOPED_TRACE(n);
    ASSERT_TRUE(fs::exists(twin));
    const Bytes standard = ReadFile(f), optimised = ReadFile(twin);
    // If the two files were identical, the comparisons below would hold without testing other
    // tables.
    ASSERT_NE(standard, optimised);
    for (int turn : {0, 90, 180, 270}) {
      Picture a, b;
      ASSERT_EQ(Ours(standard, turn, &a), 0) << turn;
      ASSERT_EQ(Ours(optimised, turn, &b), 0) << turn;
      EXPECT_EQ(a.w, b.w);
      EXPECT_EQ(a.h, b.h);
      EXPECT_TRUE(a.rgb == b.rgb) << turn;
      // djpeg is run without a rotation, so only the upright picture is compared with it.
      if (turn) continue;
      const Bytes ref = Djpeg(twin);
      // Also catches a failed djpeg run, which returns an empty buffer; Difference relies on equal
      // sizes.
      ASSERT_EQ(ref.size(), b.rgb.size());
      const auto [maxDiff, psnr] = Difference(ref, b.rgb);
      EXPECT_LE(maxDiff, 6);
      EXPECT_GE(psnr, 45.0);
    }
    ++pairs;
  }
  // An exact count, so adding or removing a std_ file in the corpus means changing this number.
  EXPECT_EQ(pairs, 12);
}

// ImageMagick's rotations of the upright output equal the extra turns.
TEST(JpegCorpus, TurnsEqualImageMagickRotations) {
  const fs::path dir = Corpus();
  const char* files[] = {"rose420.jpg", "plasma_227x149_1x1_r1B.jpg", "wizard_227x149_2x1_q100.jpg",
                         "gradient_227x149_grey_r1B.jpg", "rose_17x17_2x2_q50.jpg"};
  for (const char* name : files) {
    const Bytes bytes = ReadFile(dir / name);
    Picture up;
    ASSERT_EQ(Ours(bytes, 0, &up), 0) << name;
    const fs::path ppm = dir / "up.ppm";
    {
      std::ofstream o(ppm, std::ios::binary);
      o << "P6\n" << up.w << " " << up.h << "\n255\n";
      o.write(reinterpret_cast<const char*>(up.rgb.data()), std::streamsize(up.rgb.size()));
    }
    // ImageMagick rotates clockwise for positive angles, while a turn of 90 is counter-clockwise.
    // So 90 pairs with -90, and 270 with 90.
    for (auto [turn, rot] : {std::pair{90, "-90"}, {180, "180"}, {270, "90"}}) {
      Picture t;
      ASSERT_EQ(Ours(bytes, turn, &t), 0);
      const fs::path tp = dir / "turned.ppm", rp = dir / "rot.ppm";
      {
        std::ofstream o(tp, std::ios::binary);
        o << "P6\n" << t.w << " " << t.h << "\n255\n";
        o.write(reinterpret_cast<const char*>(t.rgb.data()), std::streamsize(t.rgb.size()));
      }
      // compare exits with 0 only when no pixel differs, and && makes a failed convert count as a
      // failure too. The pixel count it prints on standard error is discarded.
      const std::string cmd = "convert " + ppm.string() + " -rotate " + rot + " " + rp.string() +
                              " && compare -metric AE " + tp.string() + " " + rp.string() + " null: 2>/dev/null";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << name << " turn " << turn;
    }
  }
}

TEST(JpegCorpus, SamplingAndColourModes) {
  struct Case {
    const char* file;
    int32_t mode;
    int32_t kind;
  } cases[] = {
      {"rose420.jpg", 4, 3},
      {"wizard_227x149_2x1_q100.jpg", 2, 3},
      {"plasma_227x149_1x1_r1B.jpg", 1, 3},
      {"gradient_227x149_grey_r1B.jpg", 0, 3},
      {"cmyk_wizard_227x149.jpg", 5, 6},
  };
  // Only Open is called: the colour mode and pixel kind are already settled before Setup.
  for (const auto& c : cases) {
    test::Session s(ReadFile(Corpus() / c.file));
    ASSERT_EQ(s.Open(), 0) << c.file;
    EXPECT_EQ(s.dec.jpeg->colourMode, c.mode) << c.file;
    EXPECT_EQ(s.dec.pixelKind, c.kind) << c.file;
  }
  // 4:4:0 (1 x 2) is mode 3.
  for (const auto& f : CorpusFiles()) {
    if (Name(f).find("_1x2_") == std::string::npos || Name(f).find("8200") != std::string::npos) continue;
    test::Session s(ReadFile(f));
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(s.dec.jpeg->colourMode, 3) << Name(f);
  }
}

TEST(JpegCorpus, G3faxSamplesPassThrough) {
  // An APP1 "G3FAX" segment behind SOI: the samples are delivered unconverted.
  const fs::path src = Corpus() / "rose420.jpg";
  Bytes b = ReadFile(src);
  // The length field of 12 counts its own 2 bytes, the 5 letters and the 5 bytes after them, but
  // not the marker.
  const Bytes seg = {0xFF, 0xE1, 0, 12, 'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0, 200};
  b.insert(b.begin() + 2, seg.begin(), seg.end());
  Picture ours;
  ASSERT_EQ(Ours(b, 0, &ours), 0);
  // The model can read the unmodified file, because the added segment leaves the coefficients as
  // they are.
  const Model m = ReadModel(src);
  ASSERT_TRUE(m.ok);
  EXPECT_TRUE(ours.rgb == ModelPicture(m, true).rgb);
}

TEST(JpegCorpus, GreyGivesEqualChannels) {
  for (const auto& f : CorpusFiles()) {
    if (Name(f).find("grey") == std::string::npos || Name(f).find("8200") != std::string::npos) continue;
    Picture p;
    ASSERT_EQ(Ours(ReadFile(f), 0, &p), 0);
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
      ASSERT_EQ(p.rgb[i], p.rgb[i + 1]) << Name(f);
      ASSERT_EQ(p.rgb[i], p.rgb[i + 2]) << Name(f);
    }
  }
}

TEST(JpegCorpus, SeventeenSquareBands) {
  test::Session s(ReadFile(Corpus() / "rose_17x17_2x2_q50.jpg"));
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Setup(), 0);
  // With 16 x 16 MCUs, 17 pixels need two columns and two rows, the second covering a single
  // pixel.
  EXPECT_EQ(s.dec.jpeg->mcuCols, 2);
  EXPECT_EQ(s.dec.jpeg->mcuRows, 2);
  Bytes line(17 * 3);
  ASSERT_EQ(ImgReadLine(&s.dec, line.data()), 0);
  EXPECT_EQ(s.dec.jpeg->bandStart, 0);
  EXPECT_EQ(s.dec.jpeg->bandLines, 16);
  ASSERT_EQ(ImgSeekLine(&s.dec, 16), 0);
  ASSERT_EQ(ImgReadLine(&s.dec, line.data()), 0);
  EXPECT_EQ(s.dec.jpeg->bandStart, 16);
  EXPECT_EQ(s.dec.jpeg->bandLines, 1);
}

TEST(JpegCorpus, WidthLimitOfThePool) {
  // 4,000 pixels of 4:2:0 need a 256,000-byte band; 8,200 do not fit (4123).
  for (const auto& f : CorpusFiles()) {
    const std::string n = Name(f);
    if (n.find("_2x2_") == std::string::npos) continue;
    if (n.find("4000x16") != std::string::npos) {
      test::Session s(ReadFile(f));
      ASSERT_EQ(s.Open(), 0);
      ASSERT_EQ(s.Setup(), 0);
      EXPECT_EQ(s.dec.jpeg->band.size, 256000u + kJpegAlignSlack);  // 4,000 x 16 lines x 4 bytes
    }
    if (n.find("8200x16") != std::string::npos) {
      test::Session s(ReadFile(f));
      ASSERT_EQ(s.Open(), 0);
      // The file opens normally and fails only in Setup, where the band is reserved; DecodeJpeg
      // reports the same failure as null.
      EXPECT_EQ(s.Setup(), IMG_E_ROW_MEMORY);
      int32_t size = 0;
      const Bytes b = ReadFile(f);
      EXPECT_EQ(DecodeJpeg(b.data(), int32_t(b.size()), &size), nullptr);
    }
  }
}

TEST(JpegCorpus, TruncatedScanKeepsTheRowsBefore) {
  const Bytes full = ReadFile(Corpus() / "rose420.jpg");
  int32_t size = 0, w = 0, h = 0;
  auto* whole = static_cast<uint8_t*>(DecodeJpegEx(full.data(), int32_t(full.size()), &size, &w, &h));
  ASSERT_NE(whole, nullptr);
  // Keeps the headers and the first part of the scan, so decoding starts normally and runs out of
  // data midway.
  const Bytes cut(full.begin(), full.begin() + long(full.size() / 2));
  int32_t size2 = 0;
  auto* part = static_cast<uint8_t*>(DecodeJpegEx(cut.data(), int32_t(cut.size()), &size2, &w, &h));
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(size, size2);
  const int stride = (3 * w + 3) / 4 * 4;
  // The first MCU rows equal the whole image's; the last rows are black.
  EXPECT_EQ(std::memcmp(whole, part, size_t(stride) * 32), 0);
  // The last 16 lines lie beyond the cut and must be 0, not grey from empty coefficients.
  for (int i = stride * (h - 16); i < stride * h; ++i) ASSERT_EQ(part[i], 0);
  GlobalFree(whole);
  GlobalFree(part);
}

}  // namespace
}  // namespace zvimg
