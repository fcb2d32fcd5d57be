/*
 * Builds the colour conversion objects of a job from its colour table and converts single pixels
 * with them. BuildColorObjects creates each object with the table's defaults, overrides mode,
 * variant, curve set and settings from the job, then finishes it, which copies the LUT and derives
 * the other tables from it. The order matters, because finishing reads whatever was set before.
 * Afterwards ConvertPixel only reads the object. Objects point into the colour data but do not own
 * it.
 */
#include "output/player/colour_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/player/colour_curves.h"
#include "platform/base/endian.h"

namespace zvout {

namespace {

// Subtracting from size instead of adding to off avoids wrap-around: off 0xFFFFFFF0 plus length 32
// would wrap to 16 and seem to fit.
bool Fits(uint32_t size, uint32_t off, uint32_t length) { return off <= size && length <= size - off; }

// D's bytes as the builder reads them.
struct ObjectData {
  uint8_t defaultCurveSet, curveSetFlag, defaultVariant, variants, defaultMode, modes;
  uint32_t lutDirectory, toneDirectory;
};

bool ReadObjectData(const ColorConversionObject& o, ObjectData* d) {
  if (!o.data || !Fits(o.tSize, o.pos, 16)) return false;
  const uint8_t* p = o.data;
  *d = {p[0], p[1], p[2], p[4], p[5], p[6], zv::le::get32(p, 8), zv::le::get32(p, 12)};
  return true;
}

void BuildInputCurves(ColorConversionObject* o) {
  const int32_t brightness = o->adjustments[0], contrast = o->adjustments[1];
  const int32_t offsets[3] = {o->adjustments[3], o->adjustments[4], o->adjustments[5]};
  const bool plain = brightness == 0 && contrast == 0 && offsets[0] == 0 && offsets[1] == 0 && offsets[2] == 0;
  for (int i = 0; i < 256; ++i) {
    const int32_t g = GammaCurve(i, o->gamma);
    if (plain) {
      for (auto& curve : o->inputCurves) curve[i] = uint8_t(g);
      continue;
    }
    const int32_t adjusted = ContrastCurve(BrightnessCurve(g, brightness), contrast);
    for (int c = 0; c < 3; ++c) {
      // Inputs 0 and 255 take no offset, so full black and full white keep their end values under
      // every setting.
      const int32_t v = (i == 0 || i == 255) ? adjusted : adjusted + offsets[c];
      o->inputCurves[c][i] = uint8_t(std::clamp(v, 0, 255));
    }
  }
}

bool LoadLut(ColorConversionObject* o) {
  ObjectData d{};
  if (!ReadObjectData(*o, &d)) return false;
  const uint32_t k = o->mode & 0x7F;
  if (d.modes == 0 || d.variants == 0 || k >= d.modes || o->variant >= d.variants) return false;
  // k has lost the grey bit, so mode 129 reads the LUT of mode 1. With 5 modes, 8 variants, curve
  // set 1, mode 3 and variant 5 the entry is (5 + 3) x 8 + 5 = 69.
  const uint32_t index = (uint32_t(d.modes) * o->curveSet + k) * d.variants + o->variant;
  if (!Fits(o->tSize, d.lutDirectory, 4) || !Fits(o->tSize, d.lutDirectory + 4 * index, 4)) return false;
  const uint32_t block = zv::le::get32(o->t, d.lutDirectory + 4 * index);
  if (!Fits(o->tSize, block, kLutBlockSize)) return false;
  const uint8_t n = o->t[block + 1];
  // Grid 17 fills the block exactly, 20 + 4 x 4913 = 19672 bytes; a larger grid would make the
  // later table loops run past lut.
  if (n != 9 && n != 17) return false;
  // The object needs its own copy because FinishColorObject scales the tables in place.
  std::memcpy(o->lut, o->t + block, kLutBlockSize);
  return true;
}

// Rounding of num / den half away from zero (den > 0).
int32_t RoundDiv(int32_t num, int32_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

void BuildToneTables(ColorConversionObject* o) {
  if (o->mode & 0x80) {
    // The black curve along the grey diagonal of the black table.
    uint8_t curve[256] = {};
    const uint32_t n = o->GridSize();
    // An object that loaded no LUT has grid size 0 here; its curve, and so its tone tables, stay
    // all zero.
    if (n == 9 || n == 17) {
      const uint8_t* black = o->Table(3);
      const uint32_t step = n * n + n + 1;
      const int32_t span = n == 9 ? 32 : 16;
      for (int32_t i = 0; i < 256; ++i) {
        // Grid inputs 0, span - 1, 2 span - 1, ..., 255.
        int32_t j = i < span ? 0 : (i + 1) / span;
        // Input 255 would open a cell behind the last node, so it falls back to the last cell,
        // which ends exactly at 255. For n = 9, input 40 lies in cell 1, between nodes 31 and 63,
        // 9/32 of the way.
        if (j >= int32_t(n) - 1) j = int32_t(n) - 2;
        const int32_t x0 = j == 0 ? 0 : j * span - 1, x1 = (j + 1) * span - 1;
        const int32_t a = black[j * step], b = black[(j + 1) * step];
        int32_t v = a + RoundDiv((b - a) * (i - x0), x1 - x0);
        v = GammaCurve(v, o->gamma);
        v = BrightnessCurve(v, o->adjustments[0]);
        v = ContrastCurve(v, o->adjustments[1]);
        curve[i] = uint8_t(std::clamp(v, 0, 255));
      }
    }
    for (int i = 0; i < 256; ++i) {
      // The curve is indexed by grey level but the tables by ink, hence the reversal: ink 255
      // looks up grey 0.
      for (auto& table : o->toneTables) table[i] = curve[255 - i];
      o->greyToBlack[i] = curve[255 - i];
    }
    return;
  }
  // With all four percentages zero the tables are the identity and leave the tone curves
  // unchanged. A percentage of 10 turns 200 into 220 and caps 240 at 255.
  const bool any = o->adjustments[6] || o->adjustments[7] || o->adjustments[8] || o->adjustments[9];
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i)
      o->toneTables[c][i] = any ? uint8_t(std::min(255, i * (100 + o->adjustments[6 + c]) / 100)) : uint8_t(i);
}

// A value out of range is dropped, not clamped: 60 becomes 0. This keeps the curve functions
// inside the strengths their 32-bit arithmetic can hold.
int8_t Setting(int32_t v) { return (v >= -50 && v <= 50) ? int8_t(v) : int8_t(0); }

// Curve set by the record's first field and D byte 1.
void PickCurveSet(ColorConversionObject* o, const ObjectData& d, uint16_t first) {
  // Flag 0 keeps the table's default set, and flag 1 selects set 0 even when first is 1.
  if (first == 1 && d.curveSetFlag > 1) o->curveSet = 1;
  else if (d.curveSetFlag != 0) o->curveSet = 0;
}

ColorConversionObject* MakeObject(const uint8_t* t, uint32_t tSize, ObjectData* d) {
  ColorConversionObject* o = CreateColorObject(t, tSize);
  if (o && !ReadObjectData(*o, d)) {
    FreeColorObject(o);
    return nullptr;
  }
  return o;
}

ColorConversionObject* Finish(ColorConversionObject* o, uint16_t gamma, int32_t percent) {
  // Takes over the object: on failure it is freed and null returned. An out-of-range gamma leaves
  // 180, so the flag is tested on the stored value. The ink percentage has to be in place before
  // FinishColorObject, which applies it to the LUT.
  SetObjectGamma(o, gamma);
  if (o->gamma != 180) o->flags |= 0x40;
  o->finished = 0;
  SetInkPercent(percent, o);
  o->adjust = !(o->mode & 0x80) && o->flags != 0;
  if (!FinishColorObject(o)) {
    FreeColorObject(o);
    return nullptr;
  }
  return o;
}

ColorConversionObject* MakeClassObject(const ColorSetupParams& p, int index, const uint8_t* t, uint32_t tSize) {
  ObjectData d{};
  ColorConversionObject* o = MakeObject(t, tSize, &d);
  if (!o) return nullptr;
  const ColorSettingsGroup& g = p.groups[index];
  // Mode by the sub-mode word.
  int mode = -1;
  if (index < 2) {
    switch (g.subMode) {
      case 1: if (d.modes > 3) mode = 3; break;
      case 3: if (d.modes > 1) mode = 1; break;
      case 4: if (d.modes > 4) mode = 4; break;
      default: if (d.modes != 0) mode = 0; break;
    }
  } else {
    switch (g.subMode) {
      case 1: if (d.modes > 3) mode = 3; break;
      case 2: if (d.modes != 0) mode = 0; break;
      case 4: if (d.modes > 4) mode = 4; break;
      default: if (d.modes > 1) mode = 1; break;
    }
  }
  // A table with too few modes leaves mode at -1, and the default mode from CreateColorObject
  // stays. The variant below falls back the same way: variant 7 needs a table with at least 8.
  if (mode >= 0) o->mode = uint8_t(mode);
  // Variant by the mode word.
  int variant;
  if (index == 0) variant = g.mode == 2 ? 5 : g.mode == 3 ? 6 : g.mode == 4 ? 7 : 4;
  else variant = g.mode == 1 ? 4 : g.mode == 3 ? 6 : g.mode == 4 ? 7 : 5;
  if (d.variants >= variant + 1) o->variant = uint8_t(variant);
  PickCurveSet(o, d, p.first);
  for (int i = 0; i < 6; ++i) {
    o->adjustments[i] = Setting(g.settings[i]);
    if (o->adjustments[i]) o->flags |= uint8_t(1u << i);
  }
  return Finish(o, p.gamma, g.percentage);
}

ColorConversionObject* MakeGreyObject(const ColorSetupParams& p, const uint8_t* t, uint32_t tSize) {
  ObjectData d{};
  ColorConversionObject* o = MakeObject(t, tSize, &d);
  if (!o) return nullptr;
  // 129 is the grey bit plus LUT mode 1.
  if (d.modes > 1) o->mode = 129;
  if (p.colour == 1) {
    if (d.variants > 5) o->variant = 5;
  } else if (p.selector == 1 && d.variants > 4) {
    o->variant = 4;
  } else if (d.variants > 5) {
    o->variant = 5;
  }
  PickCurveSet(o, d, p.first);
  const int16_t* two = p.colour == 1 ? p.groups[0].settings : p.item4;
  o->adjustments[0] = Setting(two[0]);
  o->adjustments[1] = Setting(two[1]);
  if (o->adjustments[0]) o->flags |= 0x01;
  if (o->adjustments[1]) o->flags |= 0x02;
  // Makes FinishColorObject skip the LUT load for this object.
  o->colourJobGrey = p.colour == 1;
  return Finish(o, p.gamma, p.fourthPercentage);
}

}  // namespace

int32_t SetInkPercent(int32_t value, ColorConversionObject* object) {
  if (!object) return 3;
  object->inkPercent = uint8_t((value >= 80 && value <= 120) ? value : 100);
  return 0;
}

void SetObjectGamma(ColorConversionObject* object, int32_t gamma) {
  if (object && gamma >= 1 && gamma <= 900) object->gamma = uint16_t(gamma);
}

ColorConversionObject* CreateColorObject(const uint8_t* t, uint32_t tSize) {
  if (!t || !Fits(tSize, 16, 4)) return nullptr;
  const uint32_t pos = zv::le::get32(t, 16);
  if (!Fits(tSize, pos, 16)) return nullptr;
  // Zero-filling leaves the settings neutral, the flags clear and the cache entries invalid.
  auto* o = static_cast<ColorConversionObject*>(std::calloc(1, sizeof(ColorConversionObject)));
  if (!o) return nullptr;
  o->t = t;
  o->tSize = tSize;
  o->data = t + pos;
  o->pos = pos;
  ObjectData d{};
  // This cannot fail: the pointer and the 16 bytes it reads were checked above.
  ReadObjectData(*o, &d);
  // Defaults.
  o->gamma = 180;
  o->curveSet = d.defaultCurveSet;
  o->mode = d.defaultMode;
  o->variant = d.defaultVariant;
  o->inkPercent = 100;
  // Tone curves of the default curve set and variant.
  const uint32_t index = uint32_t(d.variants) * o->curveSet + o->variant;
  if (!Fits(tSize, d.toneDirectory, 4) || !Fits(tSize, d.toneDirectory + 4 * index, 4)) {
    std::free(o);
    return nullptr;
  }
  const uint32_t curves = zv::le::get32(t, d.toneDirectory + 4 * index);
  if (!Fits(tSize, curves, 1024)) {
    std::free(o);
    return nullptr;
  }
  // Copied before the job picks its own curve set and variant, so those later choices affect the
  // LUT but not these curves.
  std::memcpy(o->toneCurves, t + curves, 1024);
  return o;
}

// The steps depend on each other: the ink percentage changes the LUT in place, packed and the grey
// tone curve are then taken from the scaled tables, and the tone curves are remapped last. Run it
// once per object, since a second run would apply the scaling and the remapping again.
bool FinishColorObject(ColorConversionObject* o) {
  if (!o) return false;
  if (!(o->mode & 0x80)) BuildInputCurves(o);
  if (!o->colourJobGrey && !o->finished) {
    if (!LoadLut(o)) return false;
    o->finished = 1;
  }
  if (o->inkPercent != 100 && (o->GridSize() == 9 || o->GridSize() == 17)) {
    uint8_t scale[256];
    uint32_t acc = 0;
    // acc is x times the percentage: at 110, 200 becomes 220 and 240 is capped at 255.
    for (int x = 0; x < 256; ++x, acc += o->inkPercent) scale[x] = uint8_t(std::min<uint32_t>(255, acc / 100));
    const uint32_t n = o->GridSize();
    uint8_t* tables = o->lut + kLutTablesOffset;
    for (uint32_t i = 0; i < 4 * n * n * n; ++i) tables[i] = scale[tables[i]];
  }
  if (o->GridSize() == 9 || o->GridSize() == 17) {
    const uint32_t n3 = uint32_t(o->GridSize()) * o->GridSize() * o->GridSize();
    const uint8_t* t = o->lut + kLutTablesOffset;
    for (uint32_t i = 0; i < n3; ++i)
      o->packed[i] = uint32_t(t[i]) | uint32_t(t[n3 + i]) << 8 | uint32_t(t[2 * n3 + i]) << 16 |
                     uint32_t(t[3 * n3 + i]) << 24;
  }
  BuildToneTables(o);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) o->toneCurves[c][i] = o->toneTables[c][o->toneCurves[c][i]];
  return true;
}

void FreeColorObject(ColorConversionObject* object) { std::free(object); }

bool BuildColorObjects(ColorSetupParams* p, const uint8_t* t, uint32_t tSize) {
  // Old pointers are overwritten, not freed, so objects of an earlier build must go through
  // FreeColorTables first.
  for (auto& o : p->objects) o = nullptr;
  p->classWords[0] = p->classWords[1] = p->classWords[2] = 0;
  if (!t || !Fits(tSize, 8, 4)) return false;
  p->outputWord = zv::le::get32(t, 8);
  if (p->colour == 1) {
    for (int i = 0; i < 3; ++i) p->objects[i] = MakeClassObject(*p, i, t, tSize);
    p->objects[3] = MakeGreyObject(*p, t, tSize);
    // Only object 0 is required; a missing object 1, 2 or grey object stays null, and a missing
    // class object gives class word 0.
    if (!p->objects[0]) {
      FreeColorTables(p->objects);
      return false;
    }
    for (int i = 0; i < 3; ++i) p->classWords[i] = p->objects[i] ? p->objects[i]->ClassByte() : 0;
    return true;
  }
  // A missing grey object is no failure here: the class words are then 0 and the result is still
  // true.
  p->objects[3] = MakeGreyObject(*p, t, tSize);
  const uint16_t c = p->objects[3] ? p->objects[3]->ClassByte() : 0;
  p->classWords[0] = p->classWords[1] = p->classWords[2] = c;
  return true;
}

void FreeColorTables(ColorConversionObject* objects[4]) {
  for (int i = 0; i < 4; ++i) {
    FreeColorObject(objects[i]);
    objects[i] = nullptr;
  }
}

namespace {

// Cell and fraction of every input value for grids 9 and 17.
struct CellTable {
  uint8_t cell[2][256];
  uint32_t weight[2][256];
  CellTable() {
    for (uint32_t v = 0; v < 256; ++v) {
      // cell is the upper grid node of the value and weight its share in 1/65536. The first cell
      // is one step shorter because the nodes lie at 0, 31, 63, ..., 255: for grid 9, value 31
      // gives cell 1 with the full 65536, and 32 gives cell 2 with 2048.
      cell[0][v] = uint8_t(v / 32 + 1);
      weight[0][v] = v < 32 ? (v * 65536 + 15) / 31 : (v % 32 + 1) * 2048;
      cell[1][v] = uint8_t(v / 16 + 1);
      weight[1][v] = v < 16 ? (v * 65536 + 7) / 15 : (v % 16 + 1) * 4096;
    }
  }
};
// Filled during static initialisation, so the lookup functions must not be called from static
// initialisers in other source files.
const CellTable kCells;

}  // namespace

void LutCell(uint32_t n, uint32_t v, uint32_t* cell, uint32_t* weight) {
  const int g = n == 9 ? 0 : 1;
  *cell = kCells.cell[g][v & 0xFF];
  *weight = kCells.weight[g][v & 0xFF];
}

void LutInterpolate(const ColorConversionObject& o, uint32_t r, uint32_t g, uint32_t b, uint8_t ink[4]) {
  const uint32_t n = o.GridSize();
  if (n != 9 && n != 17) {
    ink[0] = ink[1] = ink[2] = ink[3] = 0;
    return;
  }
  const int grid = n == 9 ? 0 : 1;
  // r, g and b index 256-entry tables without a mask, so they must be 0..255.
  const uint32_t cr = kCells.cell[grid][r], cg = kCells.cell[grid][g], cb = kCells.cell[grid][b];
  const uint32_t wr = kCells.weight[grid][r], wg = kCells.weight[grid][g], wb = kCells.weight[grid][b];
  const uint32_t* p = o.packed;
  auto mix = [&](uint32_t f0, uint32_t v0, uint32_t f1, uint32_t v1, uint32_t f2, uint32_t v2, uint32_t f3,
                 uint32_t v3) {
    // The four fractions add up to 65536, so the sum stays within 32 bits and four corners of 255
    // give exactly 255; the shift truncates.
    for (int k = 0; k < 4; ++k) {
      const int s = 8 * k;
      ink[k] = uint8_t((f0 * ((v0 >> s) & 0xFF) + f1 * ((v1 >> s) & 0xFF) + f2 * ((v2 >> s) & 0xFF) +
                        f3 * ((v3 >> s) & 0xFF)) >> 16);
    }
  };
  // On the grey diagonal all fractions are equal and the two middle corners would get weight 0, so
  // two corners give the same result.
  if (r == g && g == b) {
    const uint32_t step = n * n + n + 1;
    const uint32_t lo = p[(cr - 1) * step], hi = p[cr * step];
    mix(65536 - wr, lo, wr, hi, 0, 0, 0, 0);
    return;
  }
  // The path runs from the lower to the upper corner, stepping first along the axis with the
  // largest fraction. With red 40000, blue 30000 and green 10000 it steps red, then blue, and the
  // weights are 25536, 10000, 20000 and 10000.
  const uint32_t upper = cb + n * (cg + n * cr);
  const uint32_t lower = upper - (n * n + n + 1);
  // Fractions in descending order, ties red before green before blue.
  uint32_t x0, x1, x2, s0, s1;
  const uint32_t sr = n * n, sg = n, sb = 1;
  if (wr >= wg) {
    if (wg >= wb) { x0 = wr; x1 = wg; x2 = wb; s0 = sr; s1 = sg; }
    else if (wr >= wb) { x0 = wr; x1 = wb; x2 = wg; s0 = sr; s1 = sb; }
    else { x0 = wb; x1 = wr; x2 = wg; s0 = sb; s1 = sr; }
  } else {
    if (wr >= wb) { x0 = wg; x1 = wr; x2 = wb; s0 = sg; s1 = sr; }
    else if (wg >= wb) { x0 = wg; x1 = wb; x2 = wr; s0 = sg; s1 = sb; }
    else { x0 = wb; x1 = wg; x2 = wr; s0 = sb; s1 = sg; }
  }
  const uint32_t p1 = lower + s0, p2 = p1 + s1;
  mix(65536 - x0, p[lower], x0 - x1, p[p1], x1 - x2, p[p2], x2, p[upper]);
}

void ConvertPixel(const ColorConversionObject& o, uint32_t r, uint32_t g, uint32_t b, uint8_t ink[4]) {
  if (o.adjust) {
    r = o.inputCurves[0][r];
    g = o.inputCurves[1][g];
    b = o.inputCurves[2][b];
    const int32_t s = o.adjustments[2];
    if (s != 0 && !(r == g && g == b)) {
      // Saturation scales each channel's distance from the smallest one, which itself stays put.
      // At s = 20 the pixel (200, 100, 100) becomes (220, 100, 100).
      const int32_t m = int32_t(std::min({r, g, b}));
      const int32_t f = 1000 + 10 * s;
      r = uint32_t(std::clamp(m + f * (int32_t(r) - m) / 1000, 0, 255));
      g = uint32_t(std::clamp(m + f * (int32_t(g) - m) / 1000, 0, 255));
      b = uint32_t(std::clamp(m + f * (int32_t(b) - m) / 1000, 0, 255));
    }
  }
  // Objects built by Finish with the grey bit have adjust 0, so the mean is taken from the
  // unadjusted pixel; their brightness, contrast and gamma act through the tone tables. (30, 60,
  // 90) has mean 60 and gives black 195.
  if (o.mode & 0x80) {
    ink[0] = ink[1] = ink[2] = 0;
    ink[3] = uint8_t(((r + g + b) / 3) ^ 0xFF);
    return;
  }
  LutInterpolate(o, r, g, b, ink);
}

}  // namespace zvout
