/*
 * Draws a fixed set of bitmaps and icons with Cairo, from constants alone, and returns them as two
 * lists. Each painter makes a Canvas, strokes and fills on it in pixel units and takes the result
 * as an Image, in which undrawn pixels stay distinct from drawn ones. The two list builders at the
 * end walk ranges of ids, turn each id into a small index that selects the painter's variant, and
 * attach the bit depth. Masks are computed from the Image of a picture, so their outline follows
 * the drawing. Changing an id range therefore changes which variant each id shows.
 */
#include "tools/zvresgen/artwork.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zvresgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A drawing on a transparent surface; pixels are either drawn or not.
class Canvas {
 public:
  // Without antialiasing a pixel is covered fully or not at all, which keeps colours few for the
  // 4-bit pictures and outlines sharp for the masks. Square caps lengthen a line by half its width
  // at both ends, so strokes that share an end point join without a notch.
  Canvas(int w, int h) : w_(w), h_(h) {
    s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(s_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  }
  // The Canvas owns both handles and releases each once, so it must not be copied: two objects
  // would release the same pair.
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(s_);
  }
  // Lends the context for shapes the helpers do not cover. Line width, source and transformation
  // set through it stay in force for later calls, so a caller that transforms must save and
  // restore.
  cairo_t* cr() { return cr_; }
  int w() const { return w_; }
  int h() const { return h_; }

  // Takes 0xRRGGBB; the top byte is ignored and the colour is opaque. It also replaces any
  // gradient set as the source.
  void color(uint32_t rgb) {
    cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  }
  // Integer coordinates are pixel edges, so fill(3, 8, 5, 1) covers exactly columns 3 to 7 of row
  // 8.
  void fill(double x, double y, double w, double h, uint32_t rgb) {
    color(rgb);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  // Cairo centres the pen on the path, so the path is moved in by half the line width and the
  // frame stays inside the box. With x = 0, w = 15 and lw = 1 the path runs from 0.5 to 14.5 and
  // the ink from 0 to 15.
  void frame(double x, double y, double w, double h, uint32_t rgb, double lw = 1) {
    color(rgb);
    cairo_set_line_width(cr_, lw);
    cairo_rectangle(cr_, x + lw / 2, y + lw / 2, w - lw, h - lw);
    cairo_stroke(cr_);
  }
  // A sheet of paper: white with a black edge.
  void sheet(double x, double y, double w, double h) {
    fill(x, y, w, h, 0xFFFFFF);
    frame(x, y, w, h, 0x000000);
  }
  // Unlike frame, this does not shift the path: the ink lies half a width to each side of the
  // given points and, through the square caps, half a width beyond them.
  void line(double x1, double y1, double x2, double y2, uint32_t rgb, double lw = 1) {
    color(rgb);
    cairo_set_line_width(cr_, lw);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }
  // cairo_arc would first draw a line from a current point if there were one. The fills and
  // strokes here clear the path when done, so the disc starts from an empty one.
  void disc(double cx, double cy, double r, uint32_t rgb) {
    color(rgb);
    cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr_);
  }
  // An arrow from (x1, y1) to (x2, y2) with a filled head.
  void arrow(double x1, double y1, double x2, double y2, uint32_t rgb, double lw = 2) {
    // The head's two rear corners lie head * 1.6 behind the tip, 0.5 radians to either side, and
    // the shaft stops head * 0.8 short so that its square end stays hidden in the head. For lw =
    // 2, head is 5: the corners are 8 pixels from the tip and the shaft ends 4 before it, 3 with
    // its cap.
    const double a = std::atan2(y2 - y1, x2 - x1);
    const double head = std::max(3.0, lw * 2.5);
    line(x1, y1, x2 - std::cos(a) * head * 0.8, y2 - std::sin(a) * head * 0.8, rgb, lw);
    color(rgb);
    cairo_move_to(cr_, x2, y2);
    cairo_line_to(cr_, x2 - std::cos(a - 0.5) * head * 1.6, y2 - std::sin(a - 0.5) * head * 1.6);
    cairo_line_to(cr_, x2 - std::cos(a + 0.5) * head * 1.6, y2 - std::sin(a + 0.5) * head * 1.6);
    cairo_close_path(cr_);
    cairo_fill(cr_);
  }
  // The letter "A" in a box centred at (cx, cy), turned by `turns` quarter turns.
  void letterA(double cx, double cy, double size, int turns, uint32_t rgb) {
    // Works in coordinates centred on the letter, and restores the context afterwards so that
    // later drawing is not moved or turned. As y points down, positive turns go clockwise. The
    // crossbar stops short of the legs and its square caps close the gap.
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_rotate(cr_, turns * kPi / 2);
    const double s = size / 2;
    const double lw = std::max(1.0, size / 7);
    line(-s * 0.7, s, 0, -s, rgb, lw);
    line(0, -s, s * 0.7, s, rgb, lw);
    line(-s * 0.35, s * 0.2, s * 0.35, s * 0.2, rgb, lw);
    cairo_restore(cr_);
  }
  // A digit as seven segments in a box of the height.
  void digit(double x, double y, double h, int d, uint32_t rgb) {
    // One bit per segment: 1 top, 2 upper right, 4 lower right, 8 bottom, 16 lower left, 32 upper
    // left, 64 middle. Digit 1 is 0x06, the two right-hand strokes; digit 7 is 0x07, which adds
    // the top. d must not be negative; above 9 only its last digit is used.
    static const int kSeg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const double w = h / 2, m = y + h / 2, lw = std::max(1.0, h / 8);
    const int s = kSeg[d % 10];
    if (s & 1) line(x, y, x + w, y, rgb, lw);
    if (s & 2) line(x + w, y, x + w, m, rgb, lw);
    if (s & 4) line(x + w, m, x + w, y + h, rgb, lw);
    if (s & 8) line(x, y + h, x + w, y + h, rgb, lw);
    if (s & 16) line(x, m, x, y + h, rgb, lw);
    if (s & 32) line(x, y, x, m, rgb, lw);
    if (s & 64) line(x, m, x + w, m, rgb, lw);
  }
  // Made for 0 to 99, because digit drops anything above the units of n / 10. The box of a digit
  // is h / 2 wide and the step is 0.8 h, which leaves a gap of 0.3 h less the pen width.
  void number(double x, double y, double h, int n, uint32_t rgb) {
    if (n >= 10) {
      digit(x, y, h, n / 10, rgb);
      x += h * 0.8;
    }
    digit(x, y, h, n % 10, rgb);
  }

  // Copies the surface into an Image and leaves the Canvas usable. Pixels that were not drawn are
  // skipped and keep the value the Image was created with.
  Image image() {
    // Pending drawing must reach the memory before it is read directly.
    cairo_surface_flush(s_);
    Image im(w_, h_);
    const unsigned char* d = cairo_image_surface_get_data(s_);
    // Rows may be padded, so the next row is found with the stride and not with 4 * w_.
    const int stride = cairo_image_surface_get_stride(s_);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        // ARGB32 pixels are 32-bit words in the machine's byte order with alpha on top, so they
        // are read as words, not as bytes.
        const uint32_t p = *reinterpret_cast<const uint32_t*>(d + static_cast<size_t>(y) * stride + 4 * x);
        const uint32_t a = p >> 24;
        // This also keeps the division by a below from meeting zero.
        if (a < 128) continue;  // not drawn
        // Cairo stores colours multiplied by alpha; this undoes it with rounding. For c = 100 and
        // a = 200 it gives (25500 + 100) / 200 = 128. The result is then stored as fully opaque,
        // whatever a was.
        auto un = [&](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        im.at(x, y) = 0xFF000000u | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
      }
    return im;
  }

 private:
  int w_, h_;
  cairo_surface_t* s_;
  cairo_t* cr_;
};

// Plain 0xRRGGBB for the Canvas calls. The pixels of an Image carry 0xFF on top as well, so these
// values cannot be compared with them directly.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080, kSilver = 0xC0C0C0, kBlue = 0x0000FF,
                   kNavy = 0x000080, kRed = 0xFF0000, kYellow = 0xFFFF00, kGreen = 0x008000, kCyan = 0x00FFFF,
                   kMagenta = 0xFF00FF;

// The logo: the word ZAVRO, white on blue, drawn as strokes.
Image Logo() {
  // x is the left edge of the current letter and moves on by 24 after each of the first three; t
  // and b are the top and bottom lines shared by the stroked letters. The last step is 30 because
  // x then means the centre of the round O, not its left edge.
  Canvas c(139, 28);
  c.fill(0, 0, 139, 28, kNavy);
  const double t = 5, b = 22, lw = 3;
  double x = 14;
  c.line(x, t, x + 16, t, kWhite, lw), c.line(x + 16, t, x, b, kWhite, lw), c.line(x, b, x + 16, b, kWhite, lw);
  x += 24;
  c.line(x, b, x + 8, t, kWhite, lw), c.line(x + 8, t, x + 16, b, kWhite, lw), c.line(x + 4, 15, x + 12, 15, kWhite, lw);
  x += 24;
  c.line(x, t, x + 8, b, kWhite, lw), c.line(x + 8, b, x + 16, t, kWhite, lw);
  x += 24;
  c.line(x, b, x, t, kWhite, lw), c.line(x, t, x + 11, t, kWhite, lw), c.line(x + 14, t + 3, x + 14, 11, kWhite, lw);
  c.line(x, 13, x + 11, 13, kWhite, lw), c.line(x + 6, 13, x + 15, b, kWhite, lw);
  x += 30;
  c.color(kWhite);
  cairo_set_line_width(c.cr(), lw);
  // The O is a unit circle stretched to 8 by 8.5. Restoring before the stroke matters: the path
  // keeps its stretched shape while the pen goes back to an even 3 pixels.
  cairo_save(c.cr());
  cairo_translate(c.cr(), x, 13.5);
  cairo_scale(c.cr(), 8, 8.5);
  cairo_arc(c.cr(), 0, 0, 1, 0, 2 * kPi);
  cairo_restore(c.cr());
  cairo_stroke(c.cr());
  return c.image();
}

// Layout previews and binding pictures (88 x 88): a sheet on grey, with the
// content of the kind.
Image Layout(int i, bool binding) {
  // The index packs three choices. Odd means landscape; i / 2 picks the kind, one of 0 to 7, or 8
  // and 9 for binding pictures; the rest is the variant. Preview 39 is landscape, kind 19 % 8 = 3
  // and variant 39 / 16 = 2, that is, 4-up filled by columns.
  Canvas c(88, 88);
  c.fill(0, 0, 88, 88, kSilver);
  const bool landscape = i % 2;
  const double sw = landscape ? 70 : 52, sh = landscape ? 52 : 70;
  const double x = (88 - sw) / 2, y = (88 - sh) / 2;
  const int kind = binding ? 8 + (i / 2) % 2 : (i / 2) % 8;
  const int variant = binding ? i / 4 : i / 16;
  // Drawn from the farthest to the nearest, before the main sheet covers them. The farthest shows
  // as a strip of 3 pixels at the top and on the right.
  if (kind == 1) {  // stacked sheets
    for (int k = 3; k > 0; --k) c.sheet(x + 3 * k, y - 3 * k + 6, sw - 6, sh - 6);
  }
  c.sheet(x, y, sw, sh);
  switch (kind) {
    case 0:
    case 1:  // the letter upright or turned
      c.letterA(44, 44, 26, variant % 4, kBlack);
      break;
    case 2:  // 2-up page order
    case 3:  // 4-up page order
    {
      const int n = kind == 2 ? 2 : 4;
      // Two pages stand side by side on a landscape sheet and one above the other on a portrait
      // sheet; four are in both cases a 2 by 2 grid.
      const int cols = (n == 2) ? (landscape ? 2 : 1) : 2, rows = n / cols;
      const double cw = (sw - 8) / cols, ch = (sh - 8) / rows;
      for (int k = 0; k < n; ++k) {
        // An odd variant reverses the order, and variants 2 and 3 of each four go down the columns
        // first. For 4-up and variant 3, page 1 has pos 3 and lands at the bottom right, and page
        // 2 has pos 2, directly above it.
        const int pos = (variant % 2) ? n - 1 - k : k;
        const int cx = (variant % 4 >= 2) ? pos / rows : pos % cols, cy = (variant % 4 >= 2) ? pos % rows : pos / cols;
        c.frame(x + 4 + cx * cw, y + 4 + cy * ch, cw - 2, ch - 2, kGrey);
        c.digit(x + 4 + cx * cw + cw / 2 - 5, y + 4 + cy * ch + ch / 2 - 8, 14, k + 1, kBlack);
      }
      break;
    }
    case 4:  // punch holes along an edge
      // Gives 2 to 4 holes at equal distances, by dividing the edge into one part more than there
      // are holes: two holes lie at 1/3 and 2/3. Odd variants punch the top edge, even ones the
      // left.
      for (int k = 0; k < 2 + variant % 3; ++k) {
        const double along = (variant % 2 ? sw : sh) * (k + 1) / (3 + variant % 3);
        if (variant % 2)
          c.disc(x + along, y + 6, 3, kBlack);
        else
          c.disc(x + 6, y + along, 3, kBlack);
      }
      break;
    case 5:  // staple positions
      c.line(x + 4, y + 10, x + 10, y + 4, kBlack, 2);
      if (variant % 2) c.line(x + 4, y + sh - 14, x + 4, y + sh - 6, kBlack, 2);
      break;
    case 6:  // the letter with margin arrows
      c.letterA(44, 44, 20, variant % 4, kBlack);
      c.arrow(x + sw - 4, y + sh / 2, x + sw - 14, y + sh / 2, kBlue, 2);
      c.arrow(x + sw / 2, y + sh - 4, x + sw / 2, y + sh - 14, kBlue, 2);
      break;
    case 7:  // text lines
      for (double ly = y + 8; ly < y + sh - 6; ly += 6) c.line(x + 6, ly, x + sw - 6, ly, kGrey, 2);
      break;
    case 8:  // binding edge
      // The band follows the long edge, which is the top of a landscape sheet and the left side of
      // a portrait one. The punch holes in the next case use the same edge.
      c.fill(landscape ? x : x, y, landscape ? sw : 6, landscape ? 6 : sh, kNavy);
      break;
    default:  // punch positions on the binding edge
      for (int k = 1; k <= 3; ++k) c.disc(landscape ? x + sw * k / 4 : x + 6, landscape ? y + 6 : y + sh * k / 4, 3, kBlack);
      break;
  }
  return c.image();
}

Image CopyStack(int i) {
  // Three stacks of three sheets. Below index 2 each stack is numbered 1, 2, 3 from front to back;
  // above it the sheets of a stack all bear the stack's number. Sheets are drawn back to front so
  // that the front one, at the lower left, ends on top.
  Canvas c(85, 26);
  c.fill(0, 0, 85, 26, kSilver);
  const bool collated = i < 2;
  for (int s = 0; s < 3; ++s)
    for (int k = 2; k >= 0; --k) {
      const double x = 4 + s * 27 + k * 3, y = 2 + (2 - k) * 3;
      c.sheet(x, y, 16, 17);
      c.digit(x + 5, y + 4, 9, collated ? k + 1 : s + 1, i % 2 ? kBlue : kBlack);
    }
  return c.image();
}

Image PageDirection(int i) {
  // Eighth turns clockwise from pointing right: 0 is right, 1 down and right, 2 down. The arrow is
  // 16 long and centred on the sheet.
  Canvas c(32, 32);
  c.fill(0, 0, 32, 32, kSilver);
  c.sheet(6, 3, 20, 26);
  const double a = i * kPi / 4;
  c.arrow(16 - std::cos(a) * 8, 16 - std::sin(a) * 8, 16 + std::cos(a) * 8, 16 + std::sin(a) * 8, kBlue, 2);
  return c.image();
}

Image PageOrder(int i) {
  // The low two bits of the index choose size and page count: 0 and 1 are 2-up, 2 and 3 are 4-up,
  // each landscape then portrait. Every other group of four reverses the order, so index 5 is a
  // portrait 2-up sheet with page 1 at the bottom.
  static const int kSizes[4][2] = {{33, 23}, {23, 33}, {33, 25}, {25, 33}};
  const int w = kSizes[i % 4][0], h = kSizes[i % 4][1];
  Canvas c(w, h);
  c.sheet(0, 0, w, h);
  const int n = i % 4 < 2 ? 2 : 4;
  const int cols = n == 2 ? (w > h ? 2 : 1) : 2, rows = n / cols;
  const double cw = (w - 2.0) / cols, ch = (h - 2.0) / rows;
  for (int k = 0; k < n; ++k) {
    const int pos = (i / 4) % 2 ? n - 1 - k : k;
    c.frame(1 + (pos % cols) * cw, 1 + (pos / cols) * ch, cw, ch, kGrey);
    c.digit(1 + (pos % cols) * cw + cw / 2 - 2, 1 + (pos / cols) * ch + ch / 2 - 4, 8, k + 1, kBlack);
  }
  return c.image();
}

Image ColourSymbol(int k) {  // 2220 + k
  // Index 0 is three overlapping discs, 1 a hue ramp, 2 a grey ramp and 3 to 5 single discs. The
  // ramps leave two rows undrawn above and below.
  const int size = (k == 1 || k == 2) ? 32 : (k == 3 ? 15 : 16);
  Canvas c(size, size);
  if (k == 0) {
    c.disc(5, 5, 4, kCyan), c.disc(11, 5, 4, kMagenta), c.disc(8, 11, 4, kYellow);
  } else if (k == 1 || k == 2) {
    for (int x = 0; x < size; ++x) {
      uint32_t col;
      if (k == 1) {
        // Six equal stretches run from red through yellow, green, cyan, blue and magenta back
        // towards red, with one channel changing in each. At x = 8, h is 1.5, so seg is 1, f is
        // 127 and the colour is 0x80FF00.
        const double h = x * 6.0 / size;
        const int seg = static_cast<int>(h);
        const uint32_t f = static_cast<uint32_t>((h - seg) * 255);
        const uint32_t t[6] = {0xFF0000 | (f << 8), ((255 - f) << 16) | 0x00FF00, 0x00FF00 | f,
                               ((255 - f) << 8) | 0x0000FF, (f << 16) | 0x0000FF, 0xFF0000 | (255 - f)};
        col = t[seg % 6];
      } else {
        // Dividing by size - 1 makes the last column reach exactly 255.
        const uint32_t v = static_cast<uint32_t>(x * 255 / (size - 1));
        col = (v << 16) | (v << 8) | v;
      }
      c.fill(x, 2, 1, size - 4, col);
    }
  } else {
    c.disc(size / 2.0, size / 2.0, size / 2.0 - 1.5, k == 3 ? kCyan : k == 4 ? kMagenta : kYellow);
  }
  return c.image();
}

Image InfoButton(int k) {  // 2230 + k
  // Index 3 has a silver face and a grey mark, and index 1 moves the mark one pixel right and
  // down. The ring is 2 wide on a radius one less than the face's, so its outer edge meets the
  // edge of the face. The corners stay undrawn.
  const int w = k == 3 ? 47 : k == 4 ? 41 : 49, h = k == 3 ? 48 : k == 4 ? 40 : 50;
  Canvas c(w, h);
  const uint32_t face = k == 3 ? kSilver : kWhite;
  c.color(face);
  cairo_arc(c.cr(), w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 2, 0, 2 * kPi);
  cairo_fill(c.cr());
  c.color(k == 2 ? kBlue : k == 1 ? kNavy : kGrey);
  cairo_set_line_width(c.cr(), 2);
  cairo_arc(c.cr(), w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 3, 0, 2 * kPi);
  cairo_stroke(c.cr());
  const uint32_t mark = k == 3 ? kGrey : kBlue;
  const double d = k == 1 ? 1 : 0;
  c.disc(w / 2.0 + d, h * 0.3 + d, 3, mark);
  c.fill(w / 2.0 - 2 + d, h * 0.42 + d, 5, h * 0.32, mark);
  return c.image();
}

Image Printer(int w, int h, int variant) {
  Canvas c(w, h);
  // Positions are given on a grid of 32 units and scaled by the width alone. The lowest part ends
  // at unit 28, so h must be at least 28 * s for the whole printer to show.
  const double s = w / 32.0;
  c.fill(4 * s, 10 * s, 24 * s, 14 * s, kSilver);
  c.frame(4 * s, 10 * s, 24 * s, 14 * s, kBlack, std::max(1.0, s));
  c.sheet(9 * s, 3 * s, 14 * s, 8 * s);
  c.fill(6 * s, 24 * s, 20 * s, 4 * s, kGrey);
  c.disc(24 * s, 14 * s, 1.5 * s, variant % 2 ? kGreen : kGreen);
  return c.image();
}

Image DriveFolder(int k) {  // 2290 + k
  Canvas c(16, 16);
  c.fill(0, 0, 16, 16, kWhite);
  // Indexes 0, 1 and 5 are drives, with a green lamp for 0 and a red one for the others. Of the
  // folders the odd ones, 3 and 7, are open, and 7 has a blue mark too. The background is filled,
  // so no pixel is left undrawn.
  if (k < 2 || k == 5) {  // drives
    c.fill(1, 5, 14, 7, kSilver);
    c.frame(1, 5, 14, 7, kBlack);
    c.fill(3, 8, 5, 1, kBlack);
    c.fill(11, 8, 2, 2, k == 0 ? kGreen : kRed);
  } else {  // folders, open and closed
    c.fill(1, 3, 6, 2, 0x808000);
    c.fill(1, 4, 14, 10, kYellow);
    c.frame(1, 4, 14, 10, 0x808000);
    if (k % 2) c.fill(3, 7, 12, 7, 0xFFFF00), c.line(3, 7, 15, 7, kBlack);
    if (k == 7) c.fill(5, 9, 6, 3, kBlue);
  }
  return c.image();
}

// The sample photograph: a portrait from gradients and seeded noise.
Image Photo() {
  Canvas c(120, 161);
  cairo_t* cr = c.cr();
  // The other painters leave antialiasing off; here it is on for smooth edges. The background
  // covers the whole surface, so blended edge pixels remain opaque and none is dropped as undrawn.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 120, 161);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.55, 0.65, 0.78);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.22, 0.30, 0.42);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  // The context holds its own reference to the source pattern, so the caller's reference can go
  // once the drawing is done.
  cairo_pattern_destroy(bg);
  // Shoulders.
  cairo_pattern_t* coat = cairo_pattern_create_linear(0, 110, 0, 161);
  cairo_pattern_add_color_stop_rgb(coat, 0, 0.45, 0.18, 0.16);
  cairo_pattern_add_color_stop_rgb(coat, 1, 0.25, 0.08, 0.08);
  cairo_set_source(cr, coat);
  cairo_move_to(cr, 8, 161);
  cairo_curve_to(cr, 12, 120, 40, 112, 60, 112);
  cairo_curve_to(cr, 80, 112, 108, 120, 112, 161);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(coat);
  // Hair, neck and face.
  cairo_set_source_rgb(cr, 0.20, 0.13, 0.08);
  // The unit circle is turned into an ellipse when it is added to the path, so the fill can follow
  // the restore. Hair comes first, then the neck, then the face, each covering part of what is
  // below it.
  cairo_save(cr);
  cairo_translate(cr, 60, 62);
  cairo_scale(cr, 33, 40);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.80, 0.62, 0.50);
  cairo_rectangle(cr, 51, 92, 18, 24);
  cairo_fill(cr);
  // The inner circle of the gradient lies up and left of the outer one, which puts the light on
  // that side of the face.
  cairo_pattern_t* skin = cairo_pattern_create_radial(54, 62, 4, 60, 70, 34);
  cairo_pattern_add_color_stop_rgb(skin, 0, 0.98, 0.82, 0.70);
  cairo_pattern_add_color_stop_rgb(skin, 1, 0.72, 0.52, 0.40);
  cairo_set_source(cr, skin);
  cairo_save(cr);
  cairo_translate(cr, 60, 70);
  cairo_scale(cr, 25, 32);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(skin);
  // Eyes and mouth.
  cairo_set_source_rgb(cr, 0.15, 0.10, 0.08);
  cairo_arc(cr, 50, 66, 2.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, 70, 66, 2.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.62, 0.25, 0.25);
  cairo_set_line_width(cr, 2);
  // With y pointing down, angles between 0 and pi are the lower half of the circle, so this arc is
  // a smile.
  cairo_arc(cr, 60, 80, 8, 0.2 * kPi, 0.8 * kPi);
  cairo_stroke(cr);
  Image im = c.image();
  // Seeded noise, then a shift that puts the mean luma near 122.
  uint32_t s = 0x2310u;
  double luma = 0;
  // Sums are kept as int because noise can take a channel below 0 or above 255. Clamping waits
  // until the shift is known, so that each value is cut only once.
  std::vector<int> rgb(im.px.size() * 3);
  for (size_t i = 0; i < im.px.size(); ++i) {
    // A linear congruential generator; unsigned overflow wraps by definition, so the noise is the
    // same in each run. The upper bits are used since the low ones repeat quickly. The result lies
    // in -4 to 4 and goes to all three channels alike, giving grain without colour.
    s = s * 1103515245u + 12345u;
    const int n = static_cast<int>((s >> 16) % 9) - 4;
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<int>((im.px[i] >> (16 - 8 * k)) & 0xFF) + n;
    luma += 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
  }
  // A mean luma of 110 would give a shift of 12. The weights above add up to 1, so adding the same
  // amount to each channel moves the luma by that amount.
  const int shift = static_cast<int>(std::lround(122 - luma / im.px.size()));
  for (size_t i = 0; i < im.px.size(); ++i) {
    uint32_t v = 0xFF000000u;
    for (int k = 0; k < 3; ++k) v |= static_cast<uint32_t>(std::clamp(rgb[3 * i + k] + shift, 0, 255)) << (16 - 8 * k);
    im.px[i] = v;
  }
  return im;
}

Image DocumentPicture(int type, bool selected) {
  // The sheet leaves 3 pixels free on each side, exactly the width of the frame for a selected
  // picture, so selecting does not move the sheet. Types 0, 4 and 5 have a photograph, grey for 5,
  // and 4 and 5 have no text.
  Canvas c(43, 50);
  c.sheet(3, 3, 37, 44);
  if (selected) c.frame(0, 0, 43, 50, kBlue, 3);
  const bool photo = type == 0 || type == 4 || type == 5;
  if (photo) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 29; ++x) {
        // The largest value is 80 + 28 * 4 + 15 * 3 = 237, so it fits in a byte and does not spill
        // into the next channel.
        const uint32_t v = static_cast<uint32_t>(80 + x * 4 + y * 3);
        const uint32_t col = type == 5 ? (v << 16) | (v << 8) | v : ((v / 2) << 16) | (v << 8) | 0xC0;
        c.fill(7 + x, 7 + y, 1, 1, col);
      }
  }
  if (type == 2) c.disc(14, 15, 6, kRed), c.fill(22, 9, 12, 12, kGreen);
  if (type == 3) c.fill(5, 5, 33, 5, kNavy), c.fill(6, 12, 8, 32, kSilver);
  // Text starts below whatever is above it: the photograph ends at row 23 and the shapes at row
  // 21. Type 3 begins its lines at column 17 to clear the side column.
  if (type != 4 && type != 5)
    for (int y = photo ? 27 : (type == 2 ? 25 : 9); y < 43; y += 4) c.line(type == 3 ? 17 : 7, y, 35, y, kBlack);
  return c.image();
}

// Only the outline and the three quarter marks are drawn; the inside stays undrawn and takes the
// background colour.
Image LevelFrame(int w) {
  Canvas c(w, 12);
  c.frame(0, 0, w, 12, kBlack);
  for (int k = 1; k < 4; ++k) c.line(w * k / 4.0, 1, w * k / 4.0, 4, kGrey);
  return c.image();
}

Image LevelBar(int w, int h, uint32_t col) {
  Canvas c(w, h);
  c.fill(0, 0, w, h, col);
  c.frame(0, 0, w, h, kGrey);
  return c.image();
}

Image Warning() {
  Canvas c(15, 15);
  c.color(kYellow);
  cairo_move_to(c.cr(), 7.5, 0.5);
  cairo_line_to(c.cr(), 14.5, 14.5);
  cairo_line_to(c.cr(), 0.5, 14.5);
  cairo_close_path(c.cr());
  cairo_fill(c.cr());
  c.fill(7, 4, 1, 6, kBlack);
  c.fill(7, 11, 1, 2, kBlack);
  return c.image();
}

Image ErrorMark() {
  Canvas c(14, 14);
  c.disc(7, 7, 7, kRed);
  c.line(4, 4, 10, 10, kWhite, 2);
  c.line(10, 4, 4, 10, kWhite, 2);
  return c.image();
}

// k / 3 is the direction and k % 3 the form: on a sheet, on a sheet with a thicker arrow, or a
// navy arrow alone. For k = 5 that is down, without a sheet. As y points down, up is -1.
Image FeedDirection(int k) {  // 2433 + k: up, down, right, left, three forms each
  Canvas c(21, 26);
  c.fill(0, 0, 21, 26, kSilver);
  const int form = k % 3;
  if (form < 2) c.sheet(3, 3, 15, 20);
  const int dir = k / 3;
  const double dx[4] = {0, 0, 1, -1}, dy[4] = {-1, 1, 0, 0};
  const uint32_t col = form == 2 ? kNavy : kBlue;
  c.arrow(10.5 - dx[dir] * 6, 13 - dy[dir] * 7, 10.5 + dx[dir] * 6, 13 + dy[dir] * 7, col, form == 1 ? 3 : 2);
  return c.image();
}

// Equipment pictures for layering: printer body, tray units and paper paths.
Image Equipment(int k, int size) {
  // All parts use the same grid of 150 units, so pictures of equal size can be laid over each
  // other and fit, and what is not drawn lets the lower layer through. The trays start at unit 90,
  // where the body ends, and the finisher at 130, its right edge.
  Canvas c(size, size);
  const double s = size / 150.0;
  if (k == 0) {  // printer body
    c.fill(20 * s, 20 * s, 110 * s, 70 * s, kSilver);
    c.frame(20 * s, 20 * s, 110 * s, 70 * s, kBlack, 2);
    c.fill(35 * s, 28 * s, 80 * s, 8 * s, kGrey);
    c.fill(100 * s, 45 * s, 20 * s, 12 * s, kNavy);
  } else if (k <= 3) {  // tray units of one to three trays
    for (int t = 0; t < k; ++t) {
      const double y = 90 * s + t * 18 * s;
      c.fill(22 * s, y, 106 * s, 16 * s, kSilver);
      c.frame(22 * s, y, 106 * s, 16 * s, kBlack, 1);
      c.fill(65 * s, y + 6 * s, 20 * s, 3 * s, kBlack);
    }
  } else if (k == 4) {  // finisher
    c.fill(130 * s, 30 * s, 18 * s, 80 * s, kSilver);
    c.frame(130 * s, 30 * s, 18 * s, 80 * s, kBlack, 1);
  } else {  // paper-path arrows
    // The path starts at 98 + 18 * (t % 3), the middle of a tray, rises through the body to unit
    // 24 and turns right. The remainder makes index 8 repeat the picture of index 5.
    const int t = k - 5;
    const double y = 98 * s + (t % 3) * 18 * s;
    c.arrow(30 * s, y, 30 * s, 24 * s, kBlue, 3 * s);
    c.arrow(30 * s, 24 * s, 120 * s, 24 * s, kBlue, 3 * s);
  }
  return c.image();
}

Image Checker(int k) {
  Canvas c(34, 34);
  // Cells are 2, 4, 8 and 16 pixels for k from 0 to 3. x and y are multiples of the cell, so the
  // division is exact and its parity alternates. Where 34 is no multiple, the last cells are
  // clipped at the edge.
  const int cell = 2 << k;
  const uint32_t a = k % 2 ? kGrey : kBlack;
  for (int y = 0; y < 34; y += cell)
    for (int x = 0; x < 34; x += cell) c.fill(x, y, cell, cell, ((x + y) / cell) % 2 ? kWhite : a);
  return c.image();
}

// ---- Icons ----

Image DocumentIcon(int k, int size) {
  // k % 3 selects text lines, four frames or a letter turned by k % 4. Icon 2461 has k = 11: the
  // letter with three quarter turns. Coordinates are fixed for a size of 32.
  Canvas c(size, size);
  c.sheet(6, 2, 20, 28);
  if (k % 3 == 0)
    for (int y = 8; y < 26; y += 4) c.line(10, y, 22, y, kBlack);
  else if (k % 3 == 1)
    c.frame(9, 6, 7, 9, kBlue), c.frame(16, 6, 7, 9, kBlue), c.frame(9, 16, 7, 9, kBlue), c.frame(16, 16, 7, 9, kBlue);
  else
    c.letterA(16, 16, 14, k % 4, kBlue);
  return c.image();
}

Image Person(int n) {
  Canvas c(32, 32);
  c.disc(11, 8, 5, 0xE0A080);
  c.color(kBlue);
  cairo_move_to(c.cr(), 2, 31);
  cairo_curve_to(c.cr(), 2, 18, 20, 18, 20, 31);
  cairo_close_path(c.cr());
  cairo_fill(c.cr());
  // The card is drawn after the body and covers its right side. A two-digit number starts further
  // left to make room.
  c.fill(18, 14, 14, 17, kWhite);
  c.frame(18, 14, 14, 17, kBlack);
  c.number(n >= 10 ? 19.5 : 22, 17, 11, n, kBlack);
  return c.image();
}

Image SquareMark(int k) {
  Canvas c(16, 16);
  const uint32_t cols[4] = {kBlack, kBlue, kRed, kGreen};
  c.fill(3, 3, 10, 10, cols[k]);
  return c.image();
}

Image BindingIcon(int k) {
  Canvas c(32, 32);
  c.sheet(6, 3, 20, 26);
  // 0 is the left edge, 1 the right, 2 the bottom and 3 the top. From k = 4 a horizontal arrow is
  // added, and from 8 an upward one as well, so k = 9 is the right edge with both.
  const int edge = k % 4;
  const double x = edge == 1 ? 22 : 6, y = edge == 2 ? 25 : 3;
  if (edge % 2 == 0 && edge != 2)
    c.fill(x, 3, 4, 26, kNavy);
  else if (edge == 1)
    c.fill(22, 3, 4, 26, kNavy);
  else
    c.fill(6, y, 20, 4, kNavy);
  if (k >= 4) c.arrow(16, 16, edge == 1 ? 21 : 11, 16, kRed, 2);
  if (k >= 8) c.arrow(16, 16, 16, 10, kRed, 2);
  return c.image();
}

Image SmallDevice(int k) {  // 32 x 24: rotation, memory module, disk, memory card
  Canvas c(32, 24);
  switch (k) {
    case 0:
    case 1:
      c.sheet(10, 2, 14, 19);
      c.arrow(4, 20, 4, 6, kBlue, 2);
      // Index 1 differs from 0 only by this letter, upside down after two quarter turns.
      if (k) c.letterA(17, 11, 9, 2, kBlack);
      break;
    case 2:
      c.fill(2, 7, 28, 10, kGreen);
      for (int x = 5; x < 28; x += 6) c.fill(x, 9, 4, 5, kBlack);
      for (int x = 3; x < 30; x += 2) c.fill(x, 17, 1, 3, 0xC0A000);
      break;
    case 3:
      c.fill(3, 4, 26, 16, kGrey);
      c.frame(3, 4, 26, 16, kBlack);
      c.disc(16, 12, 5, kSilver);
      break;
    case 4:
      c.disc(16, 12, 10, kSilver);
      c.disc(16, 12, 3, kBlack);
      break;
    default:
      c.fill(9, 2, 14, 20, kNavy);
      c.fill(11, 3, 10, 4, kYellow);
      break;
  }
  return c.image();
}

// The printer without options (3020, 32 x 24): the body the option icons of
// the printer picture are layered over.
Image PrinterBody() {
  Canvas c(32, 24);
  c.sheet(9, 1, 14, 6);
  c.fill(2, 6, 28, 13, kSilver);
  c.frame(2, 6, 28, 13, kBlack);
  c.fill(6, 19, 20, 3, kGrey);
  c.disc(25, 10, 1.5, kGreen);
  return c.image();
}

// The first three are a stack marked 1 to 3, drawn back to front; from k = 3 on it is a single
// sheet marked k - 2, so k = 6 shows 4.
Image CopyIcon(int k) {
  Canvas c(32, 32);
  if (k < 3) {
    for (int s = 2; s >= 0; --s) c.sheet(4 + s * 4, 4 + (2 - s) * 4, 18, 22);
    c.digit(14, 13, 10, k + 1, kBlack);
  } else {
    c.sheet(7, 3, 18, 26);
    c.number(12, 18, 8, k - 2, kBlue);
  }
  return c.image();
}

Image TintIcon(int k) {
  Canvas c(32, 32);
  c.sheet(2, 2, 28, 28);
  for (int y = 4; y < 28; ++y)
    for (int x = 4; x < 28; ++x) {
      bool on = false;
      switch (k) {
        case 0: on = (x + y) % 4 == 0; break;
        // Adding 32, a multiple of the period, keeps the operand positive without moving the
        // diagonals.
        case 1: on = (x - y + 32) % 4 == 0; break;
        case 2: on = x % 4 == 0 || y % 4 == 0; break;
        case 3: on = (x / 4 + y / 4) % 2 == 0; break;
        case 4: on = x % 3 == 0 && y % 3 == 0; break;
        default: on = y % 3 == 0; break;
      }
      if (on) c.fill(x, y, 1, 1, kGrey);
    }
  return c.image();
}

Image PaperDirectionIcon(int k) {
  Canvas c(32, 32);
  c.sheet(8, 4, 16, 22);
  // The direction repeats every four and the colour changes at 6. The last two of each six also
  // get a letter: k = 10 is a green arrow to the right with the letter turned twice.
  const int dir = k % 4;
  const double dx[4] = {0, 0, 1, -1}, dy[4] = {-1, 1, 0, 0};
  const uint32_t col = k < 6 ? kBlue : kGreen;  // feed, output
  c.arrow(16 - dx[dir] * 10, 16 - dy[dir] * 10, 16 + dx[dir] * 12, 16 + dy[dir] * 12, col, 2);
  if (k % 6 >= 4) c.letterA(16, 15, 8, k % 4, kBlack);
  return c.image();
}

// The output-settings icons (3320 + k): the printer's own choice (a printer),
// the first paper source only (a tray marked 1) and a choice per job (a
// stack of sheets).
Image OutputSettingsIcon(int k) {
  if (k == 0) return Printer(32, 32, 0);
  Canvas c(32, 32);
  if (k == 1) {
    c.fill(3, 16, 26, 10, kSilver);
    c.frame(3, 16, 26, 10, kBlack);
    c.sheet(6, 10, 20, 8);
    c.digit(13, 18, 7, 1, kBlue);
  } else {
    for (int s = 2; s >= 0; --s) c.sheet(5 + s * 4, 3 + (2 - s) * 4, 16, 20);
    c.arrow(4, 28, 26, 28, kBlue, 2);
  }
  return c.image();
}

std::string Num(int id) { return std::to_string(id); }

}  // namespace

std::vector<BitmapArt> Bitmaps() {
  std::vector<BitmapArt> out;
  // Appends one picture with its options. The pictures below that have a mask are given black as
  // background, the others mostly the default white.
  auto add = [&](const std::string& name, Image im, int bpp, uint32_t background = kWhite) {
    DibOptions o;
    o.bpp = bpp;
    o.background = background;
    out.push_back({name, std::move(im), o});
  };
  auto addMask = [&](int id, const Image& of, int bpp) { add(Num(id), MaskOf(of), bpp); };
  add("IDB_ZAVRO_BITMAP", Logo(), 4);
  for (int id = 1994; id <= 2107; ++id) add(Num(id), Layout(id - 1994, false), 4);
  for (int id = 2171; id <= 2174; ++id) add(Num(id), CopyStack(id - 2171), 4);
  for (int id = 2201; id <= 2207; ++id) add(Num(id), PageDirection(id - 2201), 4);
  for (int id = 2208; id <= 2218; ++id) add(Num(id), PageOrder(id - 2208), 4);
  std::vector<Image> colour;
  for (int k = 0; k < 6; ++k) colour.push_back(ColourSymbol(k));
  for (int k = 0; k < 6; ++k) add(Num(2220 + k), colour[k], 4, kBlack);
  // The two ramps, 1 and 2, have no mask, so 2227 belongs to symbol 3, which is bitmap 2223.
  const int masked[4] = {0, 3, 4, 5};
  for (int k = 0; k < 4; ++k) addMask(2226 + k, colour[masked[k]], 1);
  std::vector<Image> info;
  for (int k = 0; k < 5; ++k) info.push_back(InfoButton(k));
  for (int k = 0; k < 5; ++k) add(Num(2230 + k), info[k], k == 3 ? 24 : 4, kBlack);
  for (int k = 0; k < 4; ++k) addMask(2250 + k, info[k], 1);
  const Image printer = Printer(32, 32, 0);
  add("2270", printer, 24, kBlack);
  addMask(2271, printer, 1);
  for (int id = 2290; id <= 2297; ++id) {
    add(Num(id), DriveFolder(id - 2290), 4);
    // Changes the entry just added, so it must directly follow its add. RLE4 is defined for 4-bit
    // pictures only, which is the depth given here.
    out.back().dib.rle4 = true;
  }
  add("2310", Photo(), 24);
  out.back().dib.spare = 2;
  const int docs[16] = {2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2421, 2422, 2423, 2424, 2425, 2426};
  // One mask for each state serves all the document types, because their contents stay inside the
  // same sheet.
  Image plain = DocumentPicture(0, false), selected = DocumentPicture(0, true);
  // Ids come in pairs, plain then selected, and the type advances with each pair. After six types
  // it starts again: 2423 is k = 12 and shows type 0.
  for (int k = 0; k < 16; ++k) add(Num(docs[k]), DocumentPicture((k / 2) % 6, k % 2), 24, kBlack);
  add("2429", MaskOf(plain), 24);
  add("2430", MaskOf(selected), 24);
  add("2411", LevelFrame(74), 24);
  add("2431", LevelFrame(102), 24);
  const uint32_t inks[4] = {kBlack, kCyan, kMagenta, kYellow};
  for (int k = 0; k < 4; ++k) add(Num(2413 + k), LevelBar(98, 7, inks[k]), 24);
  add("2417", LevelBar(92, 10, 0x00C000), 24);
  add("2432", LevelBar(92, 10, kSilver), 24);
  const Image warning = Warning(), error = ErrorMark();
  add("2419", warning, 8, kBlack);
  add("2420", error, 8, kBlack);
  add("2427", MaskOf(warning), 8);
  add("2428", MaskOf(error), 8);
  for (int id = 2433; id <= 2444; ++id) add(Num(id), FeedDirection(id - 2433), 4);
  // Maps 3090 to the body, 3091 to 3093 to the tray units and 3094 to 3098 to the paths 5 to 9.
  // Index 4, the finisher, is left out here and appears only among the icons.
  for (int id = 3090; id <= 3098; ++id) add(Num(id), Equipment(id == 3090 ? 0 : id <= 3093 ? id - 3090 : id - 3089, 150), 32);
  for (int id = 3430; id <= 3439; ++id) add(Num(id), Layout(id - 3430, true), 4);
  for (int id = 30300; id <= 30303; ++id) add(Num(id), Checker(id - 30300), 4);
  return out;
}

std::vector<IconArt> Icons() {
  std::vector<IconArt> out;
  auto add = [&](int id, Image im, int bpp) { out.push_back({id, std::move(im), bpp}); };
  for (int id : {2450, 2451, 2454, 2462, 2463}) add(id, DocumentIcon(id - 2450, 32), 24);
  for (int id : {2460, 2461, 2464}) add(id, DocumentIcon(id - 2450, 32), 8);
  // A blank sheet, painted by a lambda that is called on the spot.
  add(2470, [] {
    Canvas c(32, 32);
    c.sheet(6, 2, 20, 28);
    return c.image();
  }(), 24);
  for (int id = 2471; id <= 2480; ++id) add(id, Person(id - 2470), 24);
  for (int id = 2490; id <= 2493; ++id) add(id, SquareMark(id - 2490), 24);
  for (int id = 3001; id <= 3012; ++id) add(id, BindingIcon(id - 3001), 4);
  add(3020, PrinterBody(), 8);
  const int small[6] = {3023, 3024, 3029, 3030, 3035, 3036};
  for (int k = 0; k < 6; ++k) add(small[k], SmallDevice(k), 8);
  for (int id = 3100; id <= 3106; ++id) add(id, CopyIcon(id - 3100), 4);
  for (int id = 3200; id <= 3205; ++id) add(id, TintIcon(id - 3200), 32);
  for (int id = 3300; id <= 3311; ++id) add(id, PaperDirectionIcon(id - 3300), 4);
  for (int id = 3320; id <= 3322; ++id) add(id, OutputSettingsIcon(id - 3320), 24);
  for (int id = 3440; id <= 3451; ++id) add(id, Equipment(id - 3440 < 5 ? id - 3440 : id - 3440, 150), 8);
  // The groups above are not in id order: 2462 is added before 2460. The ids are all different, so
  // the sorted order is fully determined.
  std::sort(out.begin(), out.end(), [](const IconArt& a, const IconArt& b) { return a.id < b.id; });
  return out;
}

}  // namespace zvresgen
