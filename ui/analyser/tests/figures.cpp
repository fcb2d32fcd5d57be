/*
 * Turns a text list of drawing statements into two parallel descriptions of the same pages:
 * VKX/Page data for the analyser and a script of IMMD calls for the engine. Write feeds the list
 * line by line to a Writer, whose Line parses a statement, updates the kept State and appends
 * matching commands to both outputs. Pictures that the script refers to go out as named files
 * beside it. Order matters: state set by one statement applies to the figures after it, and a
 * drawing statement opens a page if none is open.
 */
#include "ui/analyser/tests/figures.h"

#include <sstream>
#include <vector>

#include "ui/analyser/analyser.h"

namespace zv::analyser::figures {

namespace {

// The byte 0x1D introduces a VKX command; the parameters come first and the letters naming the
// command last, as in "3;0;1cpE".
std::string Gs(const std::string& s) { return "\x1D" + s; }

// Skips the first `from` numbers, so a caller can drop a leading item kept in the same vector: {5,
// 20, 10} from 1 with ";" gives "20;10". A `from` at or past the end gives an empty string.
std::string Join(const std::vector<long long>& v, const char* sep, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < v.size(); ++i) {
    if (i > from) s += sep;
    s += std::to_string(v[i]);
  }
  return s;
}
std::string Array(const std::vector<long long>& v, size_t from = 0) { return "[" + Join(v, " ", from) + "]"; }

// Statements change this state and StartPage writes it out again, so a new page begins with the
// colour, operation, mode, rule and line attributes in force. The pattern is the exception: Colour
// drops it, so a new page starts with solid fills.
struct State {
  int r = 0, g = 0, b = 0;
  int br = 0, bg = 0, bb = 0;  // background (a pattern's 0 bits)
  bool pattern = false;        // fills take the pattern below
  std::string patternVkx, patternScript;
  int rop = 0xF0;
  int mode = 1;  // 0 outline, 1 fill, 2 both
  int rule = 0;
  int width = 1, cap = 0, join = 2;
  int miter = 10;
  std::vector<long long> dash;  // offset, lengths
};

// Appends to an Output that it does not own and that must outlive it. Call Line for the statements
// in order, stop at the first false, and call Finish once after the last.
class Writer {
 public:
  explicit Writer(Output* out) : out_(out) {}

  bool Line(const std::string& text, std::string* error);
  // The open page is closed first, so its form feed and IMMDClosePage come before the script's
  // last line.
  void Finish() {
    EndPage();
    out_->script += "IMMDEnd\n";
  }

 private:
  Output* out_;
  State s_;
  bool open_ = false;
  bool inited_ = false;
  bool mono_ = false;
  // The clip rectangle's corners and the clip source (they outlast pages).
  std::vector<long long> clipRect_ = {0, 0, 0, 0};
  // The last `clipmode` value; 2 is the path clip. It is kept because going back from 2 to 1 has
  // to restore the rectangle in the script.
  long long clipMode_ = 1;
  // The far corner is outside the clip here, unlike in `rect` and `clip`, so no 1 is added:
  // corners 10 10 20 20 give a 10 by 10 rectangle. The initial corners are equal too, so restoring
  // a rectangle that was never set clips everything away.
  void ClipRect() {
    const std::vector<long long>& c = clipRect_;
    // Equal corners: no pixel inside (a square outside the page).
    const bool empty = c[0] == c[2] || c[1] == c[3];
    S() += "IMMDRectPath " + (empty ? std::string("-2 -2 1 1") : Join({c[0], c[1], c[2] - c[0], c[3] - c[1]}, " ")) +
           "\nIMMDClip 1 0\n";
  }
  std::string& V() { return out_->vkx; }
  std::string& S() { return out_->script; }

  void StartPage(int w, int h) {
    EndPage();
    // The header and IMMDInit are written once, with the first page's size. Later pages reuse
    // out_->width and out_->height whatever numbers their own `page` statement gives.
    if (!inited_) {
      out_->width = w;
      out_->height = h;
      V() += mono_ ? "\x1B\x01@RKP EN LA=VKX/PAGE\n" : "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n";
      S() += "IMMDInit " + std::to_string(w) + " " + std::to_string(h) + " 64 0 0 600\n";
      inited_ = true;
    }
    // The origin goes to the VKX data alone; the script's coordinates stay relative to (0, 0), so
    // whoever compares the two drawings has to allow for that offset.
    V() += Gs("-1;" + std::to_string(out_->width) + ";" + std::to_string(out_->height) + "psE") + Gs("0poE") +
           Gs(std::to_string(out_->originX) + ";" + std::to_string(out_->originY) + "loE");
    S() += "IMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\n";
    open_ = true;
    ++out_->pages;
    // From here the kept state is restated for the new page, in both outputs where both carry it.
    // The drawing mode and fill rule go to the VKX data only, since the script names them at each
    // figure through Draw.
    Colour();
    Rop();
    V() += Gs(std::to_string(s_.mode) + "dmG") + Gs(std::to_string(s_.rule) + "irG");
    LineAttributes();
  }
  // Does nothing without an open page, so StartPage and Finish can call it unconditionally.
  void EndPage() {
    if (!open_) return;
    V() += "\x0c";
    S() += "IMMDClosePage\n";
    open_ = false;
  }
  // Sends the current colour to both outputs and ends any pattern, so a list gives `colour` or
  // `background` before the `pattern` that is to use them.
  void Colour() {
    if (mono_) {
      // Grey levels: lines (and characters and images), then fills.
      V() += Gs("0;1;" + std::to_string(s_.r) + "ccE") + Gs("0;0;" + std::to_string(s_.r) + "ccE");
    } else {
      V() += Gs("1;0;0;" + std::to_string(s_.r) + ";" + std::to_string(s_.g) + ";" + std::to_string(s_.b) + "fpE") +
           Gs("1;0;1cpE") + Gs("2;0;1cpE") + Gs("3;0;1cpE");
    }
    // Red is the low byte and blue the high one: colour 255 215 0 becomes 0x00D7FF, written as
    // 55295. Colour 0 of the script is this one, colour 1 the background.
    const unsigned long long c = static_cast<unsigned long long>(s_.b) << 16 | static_cast<unsigned long long>(s_.g) << 8 |
                                 static_cast<unsigned long long>(s_.r);
    const unsigned long long k = static_cast<unsigned long long>(s_.bb) << 16 |
                                 static_cast<unsigned long long>(s_.bg) << 8 | static_cast<unsigned long long>(s_.br);
    S() += "IMMDSetColor [" + std::to_string(c) + "] 0\nIMMDSetColor [" + std::to_string(k) + "] 1\n";
    // A solid colour makes the default pattern current.
    if (s_.pattern) S() += "IMMDSetScreen null 1\n";
    s_.pattern = false;
  }
  // The pattern becomes the fills' tile; an outline ends it.
  void Pattern() {
    V() += s_.patternVkx;
    S() += s_.patternScript;
    s_.pattern = true;
  }
  // Figures take slot 2 in the colour language, fills slot 1 and outlines
  // slot 2 in the monochrome one: a code that the slots refuse leaves the
  // one before.
  int effectiveRop_ = -1;
  // The requested code is always sent to the VKX data, even one the slot refuses, while the script
  // gets the code really in force. With 0xF0 in force and a refused code requested, the script
  // repeats 240.
  void Rop() {
    // Set on first use, not at construction, because the default depends on the language, which a
    // statement may still change before the first page.
    if (effectiveRop_ < 0) effectiveRop_ = mono_ ? 0xA8 : 0xF0;
    V() += Gs("2;" + std::to_string(s_.rop) + "wfE");
    if (mono_) V() += Gs("1;" + std::to_string(s_.rop) + "wfE");
    if (AcceptsLogicalFunction(2, static_cast<uint8_t>(s_.rop), mono_)) effectiveRop_ = s_.rop;
    S() += "IMMDSetLogicalFunc " + std::to_string(effectiveRop_) + "\n";
  }
  // The VKX join number is one higher than the script's: the default join 2 is sent as 3. The dash
  // is restated after the other attributes.
  void LineAttributes() {
    V() += Gs(std::to_string(s_.width) + ";" + std::to_string(s_.cap) + ";" + std::to_string(s_.join + 1) + "lwG") +
           Gs("1;" + std::to_string(s_.miter) + "lmG");
    S() += "IMMDSetLineWidth " + std::to_string(s_.width) + "\nIMMDSetLineCap " + std::to_string(s_.cap) +
           "\nIMMDSetLineJoin " + std::to_string(s_.join) + "\nIMMDSetMiterLimit " + std::to_string(s_.miter) + "\n";
    Dash();
  }
  // The first element is the offset, the rest the lengths. `dash 0 20 10` gives the list
  // "1;20;10dlG" with offset 0 in VKX and "[20 10] 2 0" in the script; an empty vector means a
  // solid line.
  void Dash() {
    if (s_.dash.size() >= 2) {
      V() += Gs("1;" + Join(s_.dash, ";", 1) + "dlG") + Gs("1;1;" + std::to_string(s_.dash[0]) + "lpG");
      S() += "IMMDSetLineDash " + Array(s_.dash, 1) + " " + std::to_string(s_.dash.size() - 1) + " " +
             std::to_string(s_.dash[0]) + "\n";
    } else {
      V() += Gs("0;0;0lpG");
      S() += "IMMDSetLineDash null 0 0\n";
    }
  }
  int files_ = 0;
  // The position commands of (x, y).
  void Position(long long x, long long y) { V() += Gs(std::to_string(x) + "X") + Gs(std::to_string(y) + "Y"); }
  // Parses the whole statement again from its text, since its rows are hex strings that the
  // general number parser would refuse. The same bits go raw into the VKX data and as a plain PBM
  // file to the script.
  bool BitImage(const std::string& text, std::string* error) {
    std::istringstream in(text.substr(0, text.find('#')));
    std::string word;
    long long x, y, w, h;
    if (!(in >> word >> x >> y >> w >> h) || w < 1 || h < 1 || w > 4096 || h > 4096) {
      *error = "bitimage X Y W H HEXROW ...: " + text;
      return false;
    }
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes, so 4 hex digits.
    const long long rl = (w + 7) / 8;
    std::string bits, hex, pbm = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (long long r = 0; r < h; ++r) {
      if (!(in >> hex) || static_cast<long long>(hex.size()) != 2 * rl) {
        *error = "a bit-image row is " + std::to_string(2 * rl) + " hex digits: " + text;
        return false;
      }
      for (long long i = 0; i < rl; ++i) {
        const unsigned long v = std::strtoul(hex.substr(static_cast<size_t>(2 * i), 2).c_str(), nullptr, 16);
        bits += static_cast<char>(v);
      }
      // The leftmost pixel is the top bit of the row's first byte; pixel 9 is bit 6 of the second
      // byte. Padding bits past the width are left out of the PBM.
      for (long long i = 0; i < w; ++i)
        pbm += (static_cast<uint8_t>(bits[static_cast<size_t>(r * rl + i / 8)]) >> (7 - i % 8)) & 1 ? "1 " : "0 ";
      pbm += "\n";
    }
    // Images draw from the same counter, so the numbers in these file names do not repeat within
    // one list.
    const std::string file = "bitimage-" + std::to_string(++files_) + ".pbm";
    out_->files.emplace_back(file, pbm);
    Position(x, y);
    V() += Gs(std::to_string(bits.size()) + ";7;" + std::to_string(w) + ";" + std::to_string(h) + "db{F") + bits +
           Gs("7dbF");
    S() += "IMMDPutImageMask " + file + " 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    return true;
  }
  // A colour image of w x h pixels drawn one to one at (x, y): blue, green,
  // red data for the analyser, the same pixels as a picture for the engine
  // (drawn with the copy operation, as the analyser's images are).
  void Image(long long x, long long y, long long w, long long h) {
    // The pixels are computed from their position, so both outputs hold the same picture. Pixel
    // (0, 4) has blue 0 + 12 = 0x0C, which is stored as 0x0D in both.
    std::string bgr, ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (long long j = 0; j < h; ++j)
      for (long long i = 0; i < w; ++i) {
        // No byte is a form feed, so that pages split at form feeds.
        const auto v = [](long long k) { return static_cast<char>((k & 0xFF) == 0x0C ? 0x0D : k & 0xFF); };
        const char r = v(i * 37 + j * 11), g = v(j * 53 + 7), b = v(i * i + j * 3);
        bgr += {b, g, r};
        ppm += {r, g, b};
      }
    const std::string file = "image-" + std::to_string(++files_) + ".ppm";
    out_->files.emplace_back(file, ppm);
    Position(x, y);
    const std::string size = std::to_string(w) + ";" + std::to_string(h);
    V() += Gs("0;101;0;0;" + size + ";" + size + "scrI") + Gs(std::to_string(bgr.size()) + ";" + std::to_string(h) + "cu{I") +
           bgr;
    // The copy operation is set for the image alone; the operation in force is then put back, so
    // that later figures keep it.
    S() += "IMMDSetLogicalFunc 204\nIMMDPutImage " + file + " 24 " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(w) + " " + std::to_string(h) + "\nIMMDSetLogicalFunc " + std::to_string(effectiveRop_) + "\n";
  }
  // The drawing of a closed figure, as the analyser's drawing mode gives it.
  void Draw() {
    // Mode 0 only strokes, 1 only fills, and 2 fills and then strokes, so the outline lies over
    // the fill.
    if (s_.mode == 2) S() += "IMMDSealedPath\n";
    if (s_.mode >= 1) S() += "IMMDFill " + std::to_string(s_.rule) + "\n";
    if (s_.mode != 1) Stroke();
  }
  // Outlines are drawn with the solid colour, so a current pattern is switched off first. It stays
  // off: a later figure needs a new `pattern` statement to be tiled.
  void Stroke() {
    if (s_.pattern) {
      S() += "IMMDSetScreen null 1\n";
      s_.pattern = false;
    }
    S() += "IMMDStroke\n";
  }
};

// Text after '#' is dropped and a blank line succeeds without effect. Statements with words or hex
// rows are handled before the general number parsing, which would refuse them.
bool Writer::Line(const std::string& text, std::string* error) {
  std::istringstream in(text.substr(0, text.find('#')));
  std::string word;
  if (!(in >> word)) return true;
  std::vector<long long> n;
  std::string w;
  std::vector<std::string> words;
  while (in >> w) words.push_back(w);
  auto numbers = [&](size_t from) {
    for (size_t i = from; i < words.size(); ++i) {
      char* end = nullptr;
      const long long v = std::strtoll(words[i].c_str(), &end, 10);
      // The whole word must be a decimal number. The limit of a million keeps the sums and
      // differences below, and the casts to int, far from overflow.
      if (!end || *end || v < -1000000 || v > 1000000) return false;
      n.push_back(v);
    }
    return true;
  };
  auto fail = [&](const std::string& why) {
    *error = why + ": " + text;
    return false;
  };
  if (word == "mode" || word == "rule") {
    if (words.size() != 1) return fail("one word expected");
    const std::string& v = words[0];
    if (word == "mode") {
      s_.mode = v == "outline" ? 0 : v == "fill" ? 1 : v == "both" ? 2 : -1;
      if (s_.mode < 0) return fail("mode is fill, outline or both");
      // Before the first page the value is only remembered and StartPage writes it, so `mode` and
      // `rule` can lead a list without opening a default page.
      if (open_) V() += Gs(std::to_string(s_.mode) + "dmG");
    } else {
      s_.rule = v == "evenodd" ? 0 : v == "winding" ? 1 : -1;
      if (s_.rule < 0) return fail("rule is evenodd or winding");
      if (open_) V() += Gs(std::to_string(s_.rule) + "irG");
    }
    return true;
  }
  auto need = [&](size_t k) { return n.size() == k; };
  if (word == "language") {
    if (words.size() != 1 || (words[0] != "mono" && words[0] != "colour")) return fail("language mono or colour");
    // The header naming the language is already written by then. A statement that opens the
    // default page counts as well, not just `page`.
    if (inited_) return fail("the language comes before the first page");
    mono_ = words[0] == "mono";
    if (mono_) s_.rop = 0xA8;
    return true;
  }
  if (word == "pattern") {
    if (!open_) StartPage(400, 300);
    if (mono_) return fail("patterns are of the colour language here");
    if (words.size() < 2 || words.size() > 33) return fail("pattern ID ROW ... (1 to 32 rows)");
    const long long id = words.empty() ? 0 : std::strtoll(words[0].c_str(), nullptr, 10);
    if (id < 1 || id > 254) return fail("pattern numbers 1 to 254");
    std::string bits, pbm = "P1\n32 " + std::to_string(words.size() - 1) + "\n";
    for (size_t i = 1; i < words.size(); ++i) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(words[i].c_str(), &end, 16);
      if (words[i].size() != 8 || !end || *end) return fail("a pattern row is 8 hex digits");
      // The row's high byte goes first, so 80000001 gives the bytes 80 00 00 01 and sets the first
      // and last of the 32 pixels in both forms.
      for (int k = 3; k >= 0; --k) bits += static_cast<char>((v >> (8 * k)) & 0xFF);
      for (int k = 31; k >= 0; --k) pbm += (v >> k) & 1 ? "1 " : "0 ";
      pbm += "\n";
    }
    const std::string file = "pattern-" + std::to_string(id) + ".pbm";
    out_->files.emplace_back(file, pbm);
    // The tile is registered under its number and then selected for fills. Its byte count is four
    // per row: 8 rows make 32.
    s_.patternVkx = Gs(std::to_string(bits.size()) + ";" + std::to_string(id) + ";0;32;" +
                       std::to_string(words.size() - 1) + ";0sp{E") + bits + Gs("3;0;2;" + std::to_string(id) + "cpE");
    s_.patternScript = "IMMDSetScreen " + file + " 1 1\n";
    Pattern();
    return true;
  }
  if (word == "bitimage") {
    // A registered bit image drawn at (X, Y).
    if (!open_) StartPage(400, 300);
    return BitImage(text, error);
  }
  if (!numbers(0)) return fail("bad number");
  if (word == "page") {
    if (!need(2) || n[0] < 16 || n[1] < 16 || n[0] > 8000 || n[1] > 8000) return fail("page W H (16 to 8000)");
    StartPage(static_cast<int>(n[0]), static_cast<int>(n[1]));
    return true;
  }
  // A list may leave out `page` and gets one of 400 by 300. `page` itself is handled above, so it
  // does not open this default page first.
  if (!open_) StartPage(400, 300);
  if (word == "grey") {
    if (!need(1)) return fail("grey G");
    // Values wrap to a byte: 256 becomes 0 and -1 becomes 255. In the colour language this is a
    // colour with three equal parts.
    s_.r = s_.g = s_.b = static_cast<int>(n[0] & 0xFF);
    Colour();
  } else if (word == "colour") {
    if (mono_) return fail("the monochrome language has grey levels");
    if (!need(3)) return fail("colour R G B");
    s_.r = static_cast<int>(n[0] & 0xFF);
    s_.g = static_cast<int>(n[1] & 0xFF);
    s_.b = static_cast<int>(n[2] & 0xFF);
    Colour();
  } else if (word == "background") {
    if (!need(3) || mono_) return fail("background R G B (colour language)");
    s_.br = static_cast<int>(n[0] & 0xFF);
    s_.bg = static_cast<int>(n[1] & 0xFF);
    s_.bb = static_cast<int>(n[2] & 0xFF);
    V() += Gs("0;0;0;" + std::to_string(s_.br) + ";" + std::to_string(s_.bg) + ";" + std::to_string(s_.bb) + "bpE");
    Colour();
  } else if (word == "rop") {
    if (!need(1) || n[0] < 0 || n[0] > 255) return fail("rop CODE");
    s_.rop = static_cast<int>(n[0]);
    Rop();
  } else if (word == "width") {
    if (n.empty() || n.size() > 3 || n[0] < 0) return fail("width W [CAP [JOIN]]");
    // Cap and join keep their earlier values when the statement leaves them out.
    s_.width = static_cast<int>(n[0]);
    if (n.size() > 1) s_.cap = static_cast<int>(n[1]);
    if (n.size() > 2) s_.join = static_cast<int>(n[2]);
    if (s_.cap < 0 || s_.cap > 2 || s_.join < 0 || s_.join > 3) return fail("cap 0 to 2, join 0 to 3");
    LineAttributes();
  } else if (word == "miter") {
    if (!need(1) || n[0] < 1) return fail("miter LIMIT");
    s_.miter = static_cast<int>(n[0]);
    LineAttributes();
  } else if (word == "dash") {
    if (n.size() < 3) return fail("dash OFFSET L1 L2 ...");
    s_.dash = n;
    Dash();
  } else if (word == "solid") {
    s_.dash.clear();
    Dash();
  } else if (word == "rect") {
    if (!need(4) && !need(5)) return fail("rect X1 Y1 X2 Y2 [R]");
    const long long r = n.size() == 5 ? n[4] : 0;
    V() += Gs(Join({n[0], n[1], n[2], n[3], r}, ";") + "rG");
    // Both corners belong to the rectangle, hence the 1: `rect 10 10 19 29` is 10 wide and 20
    // high. The VKX command takes the corners as they are.
    const long long w = n[2] - n[0] + 1, h = n[3] - n[1] + 1;
    if (r)
      S() += "IMMDRoundRectPath " + Join({n[0], n[1], w, h, r, r}, " ") + "\n";
    else
      S() += "IMMDRectPath " + Join({n[0], n[1], w, h}, " ") + "\n";
    Draw();
  } else if (word == "polygon" || word == "polyline") {
    if (n.size() < 4 || n.size() % 2) return fail(word + " X Y X Y ...");
    // k counts the points. The script moves to the first and draws lines to the other k - 1, so a
    // triangle has 3 in VKX and 2 in IMMDLinesTo. A polyline is stroked whatever the mode.
    const long long k = static_cast<long long>(n.size() / 2);
    if (word == "polygon") {
      V() += Gs("1;" + std::to_string(k) + ";" + Join(n, ";") + "pG");
    } else {
      V() += Gs(Join(n, ";") + "lG");
    }
    S() += "IMMDMoveTo " + std::to_string(n[0]) + " " + std::to_string(n[1]) + "\n";
    S() += "IMMDLinesTo " + Array(n, 2) + " " + std::to_string(k - 1) + "\n";
    if (word == "polygon")
      Draw();
    else
      Stroke();
  } else if (word == "ellipse") {
    if (!need(4)) return fail("ellipse CX CY RX RY");
    V() += Gs(Join({n[0], n[1], n[2], n[3], 0, 0}, ";") + "eG");
    // The script takes the bounding box, not centre and radii: `ellipse 100 80 30 20` gives [70 60
    // 130 100].
    S() += "IMMDEllipsePath " + Array({n[0] - n[2], n[1] - n[3], n[0] + n[2], n[1] + n[3]}) + "\n";
    Draw();
  } else if (word == "arc" || word == "fan" || word == "bow") {
    if (!need(8)) return fail(word + " CX CY RX RY SX SY EX EY");
    // The start and end vectors are relative to the centre in VKX and become points in the script:
    // centre (100, 80) with vector (30, 0) gives (130, 80).
    const std::vector<long long> spec = {n[0] - n[2], n[1] - n[3], n[0] + n[2], n[1] + n[3],
                                         n[0] + n[4], n[1] + n[5], n[0] + n[6], n[1] + n[7]};
    if (word == "arc") {
      if (n[5] == 0 && n[7] == 0) return fail("an arc needs a vector y value (else it is an ellipse)");
      V() += Gs(Join(n, ";") + ";0;0eavG");
      S() += "IMMDArcTo " + Array(spec) + "\n";
    } else {
      V() += Gs(Join(n, ";") + ";0;" + (word == "bow" ? "1" : "0") + ";0efvG");
      S() += std::string(word == "bow" ? "IMMDBowPath " : "IMMDFanPath ") + Array(spec) + "\n";
    }
    Draw();
  } else if (word == "bezier") {
    if (n.size() < 8 || (n.size() - 2) % 6) return fail("bezier X0 Y0 and groups of three points");
    // The number of points after the start, a multiple of three: 8 numbers give k = 3, one curve.
    const long long k = static_cast<long long>(n.size() / 2) - 1;
    // A registered path: path 1 with one subpath, drawn as the mode says.
    const int kind = s_.mode == 0 ? 0 : s_.mode == 1 ? (s_.rule ? 1 : 2) : (s_.rule ? 3 : 4);
    // The path command carries mode and rule in one number: 0 outline, 1 and 2 fill by winding and
    // even-odd, 3 and 4 the same with an outline. Draw below expresses the same choice in the
    // script.
    V() += Gs("1bgpG") + Gs("0;" + std::to_string(n[0]) + ";" + std::to_string(n[1]) + "mvpG") +
           Gs("0;" + std::to_string(k) + ";" + Join(n, ";", 2) + "bzpG") + Gs("enpG") +
           Gs("1;" + std::to_string(kind) + "drpG");
    S() += "IMMDMoveTo " + std::to_string(n[0]) + " " + std::to_string(n[1]) + "\n";
    S() += "IMMDGroupBezier3To " + Array(n, 2) + " " + std::to_string(k) + "\n";
    Draw();
  } else if (word == "clip") {
    if (!need(4)) return fail("clip X1 Y1 X2 Y2");
    // The rectangle is registered as path 7 and taken as the clip path. clipMode_ is not touched,
    // so a later `clipmode 1` restores the rectangle clip only if `clipmode 2` was given before.
    V() += Gs("7bgpG") + Gs("0;" + Join(n, ";") + ";0;0rrpG") + Gs("enpG") + Gs("7;0;0capG");
    S() += "IMMDRectPath " + Join({n[0], n[1], n[2] - n[0] + 1, n[3] - n[1] + 1}, " ") + "\nIMMDClip 0 0\n";
  } else if (word == "cliprect") {
    if (!need(4)) return fail("cliprect X1 Y1 X2 Y2");
    V() += Gs(Join(n, ";") + "caE");
    clipRect_ = {n[0], n[1], n[2], n[3]};
    ClipRect();
  } else if (word == "clipmode") {
    if (!need(1)) return fail("clipmode MODE");
    V() += Gs(std::to_string(n[0]) + "cmE");
    // Only the change from the path clip back to the rectangle clips anew.
    if (n[0] == 1 && clipMode_ == 2) ClipRect();
    // Recorded after the comparison above, which needs the previous mode.
    clipMode_ = n[0];
  } else if (word == "image") {
    if (!need(4)) return fail("image X Y W H");
    Image(n[0], n[1], n[2], n[3]);
  } else {
    return fail("unknown statement");
  }
  return true;
}

}  // namespace

// Clears *out first. On failure it returns false with the reason in *error, and *out may hold the
// pages written so far, without their closing commands.
bool Write(const std::string& list, Output* out, std::string* error) {
  *out = Output{};
  Writer w(out);
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line))
    if (!w.Line(line, error)) return false;
  // A list of blank lines, `mode`, `rule` or `language` alone opens no page and is refused here,
  // before Finish would write a script consisting of nothing but its end.
  if (out->pages == 0) {
    *error = "no figure";
    return false;
  }
  w.Finish();
  return true;
}

}  // namespace zv::analyser::figures
