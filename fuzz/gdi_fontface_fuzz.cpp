// Fuzzes the realisation of a font file given to a printer DC: the input is
// the file (FreeType reads it; the face description, the metrics and the
// simulations are ours), then glyph images, outlines and advances of a few
// characters. The first byte chooses the size, style and angle; the file is
// written once per input to the process's own temporary file.
// Invariant: a realised font has a face description and positive sizes, and
// its glyph images hold their rows.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/fontface.h"

namespace {

const std::string& FontPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/zv-fontface-fuzz-" + std::to_string(getpid()) + ".ttf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t style = data[0];
  FILE* f = std::fopen(FontPath().c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  if (std::fclose(f) != 0 || !written) return 0;

  LOGFONTW lf{};
  // Small sizes keep the rendering cheap; the style bits reach the
  // simulations, the stretch and the rotation.
  lf.lfHeight = (style & 0x80) ? -LONG(4 + (style & 0x1F)) : LONG(4 + (style & 0x1F));
  lf.lfWeight = (style & 0x20) ? 700 : 400;
  lf.lfItalic = (style & 0x40) ? 1 : 0;
  lf.lfWidth = (style & 0x03) == 3 ? 3 : 0;
  lf.lfEscapement = (style & 0x04) ? 900 : 0;
  if (style & 0x08) lf.lfFaceName[0] = u'@';
  auto font = zv::gdi::RealizeFontFile(FontPath(), 0, lf, 300);
  std::remove(FontPath().c_str());
  if (!font) return 0;
  if (!font->font || !font->font->Ifi() || font->emPixels <= 0) std::abort();
  for (char32_t c : {U'A', U'g', U' ', U'\u3042'}) {
    const ULONG glyph = font->GlyphIndex(c);
    (void)font->Advance(glyph);
    zv::ddi::GlyphImage image;
    if (font->font->source->Image(glyph, &image) &&
        image.rows.size() != size_t((image.width + 7) / 8) * size_t(image.height))
      std::abort();
    zv::ddi::Path path;
    (void)font->font->source->Outline(glyph, &path);
  }
  return 0;
}
