// The whole print path per page, as processes: `zvhost print` of a text page,
// a vector page and an image page in the rendering form (banding), in colour
// and in monochrome, against Ghostscript rendering the same pages written as
// PostScript at 600 dpi to a raw device (ppmraw for colour, pgmraw for
// monochrome) into /dev/null. Both sides run as whole processes, alternated
// in rounds; the times are the processes' own (user and system) with
// ZV_BENCH_CPU_TIME set, else the wall clock. Prints each side's median and
// the median and range of the rounds' ratios (Ghostscript / ours, above 1:
// ours is faster). The last row prints the three pages as one job of three
// pages (its times the whole job's), and under it each side's cost of a job
// beside its pages.
//
//   zvbench_printpath [ZVHOST]   (default: this build's zvhost)
// With ZV_BENCH_KEEP set the folder of the root, the pages and the
// PostScript files is kept and named at the end; ZV_BENCH_MODULES names
// another folder of driver modules to install (another build's).
// ZV_BENCH_BEFORE names the modules of the tree before a change: they go
// into a second root, each page's recorded stream is compared with ours
// byte for byte (no timing when they differ; the recordings are the two
// trees' one print of a page before the rounds), and the rounds time that
// side too, in turn with the others, printing its median and before / ours.
// ZV_BENCH_BEFORE_ZVHOST names that tree's zvhost (a command that runs it
// with that tree's platform libraries), for changes below the modules.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/timing.h"

namespace {

constexpr int kPageHeight = 7016;  // A4 at 600 dpi

struct Page {
  std::string name, script, postscript;
};

// One line of text of the pages, by number.
std::string TextLine(int i) {
  static const char* words[] = {"printer", "driver", "pages", "of", "text", "and", "glyph", "bitmaps", "which",
                                "are", "kept", "by", "their", "ids", "quick", "brown", "fox", "jumps", "over",
                                "lazy", "dogs", "0123", "4567", "zebra", "wax", "query", "vexed", "JUMBO"};
  std::string s;
  for (int w = 0; s.size() < 90; ++w) s += std::string(s.empty() ? "" : " ") + words[(i * 7 + w * 3) % 28];
  return s;
}

// The text page: 100 lines of 6 pt text (50 pixels at 600 dpi) and a title.
Page TextPage() {
  Page p{"text", "page\nbkmode transparent\ntextcolor #000000\nfont DejaVu_Sans -150\ntext 300 300 Print path\n"
                 "font DejaVu_Sans -50\n",
         "/Helvetica findfont [150 0 0 -150 0 0] makefont setfont 300 300 moveto (Print path) show\n"
         "/Helvetica findfont [50 0 0 -50 0 0] makefont setfont\n"};
  for (int i = 0; i < 100; ++i) {
    const int y = 500 + 62 * i;
    p.script += "text 300 " + std::to_string(y) + " " + TextLine(i) + "\n";
    p.postscript += "300 " + std::to_string(y) + " moveto (" + TextLine(i) + ") show\n";
  }
  p.script += "endpage\n";
  return p;
}

// The vector page: filled rectangles, thin and wide lines, stars and curves.
Page VectorPage() {
  Page p{"vectors", "page\n", ""};
  auto colour = [](int i) {
    const int r = (i * 53) % 256, g = (i * 97) % 256, b = (i * 31) % 256;
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", r, g, b);
    return std::make_pair(std::string(hex), std::to_string(r / 255.0) + " " + std::to_string(g / 255.0) + " " +
                                                std::to_string(b / 255.0) + " setrgbcolor\n");
  };
  p.script += "pen null 0 #000000\n";
  for (int i = 0; i < 40; ++i) {
    const int x = 300 + (i % 8) * 540, y = 300 + (i / 8) * 500;
    const auto [hex, rgb] = colour(i);
    p.script += "brush solid " + hex + "\nrectangle " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(x + 400) + " " + std::to_string(y + 380) + "\n";
    p.postscript += rgb + std::to_string(x) + " " + std::to_string(y) + " 400 380 rectfill\n";
  }
  for (int i = 0; i < 30; ++i) {
    const int width = i % 3 == 0 ? 1 : i % 3 == 1 ? 8 : 30, y = 3000 + i * 60;
    const auto [hex, rgb] = colour(i + 40);
    p.script += "pen solid " + std::to_string(width) + " " + hex + " geometric cap=flat\nmoveto 300 " +
                std::to_string(y) + "\nlineto 4600 " + std::to_string(y + 400) + "\n";
    p.postscript += rgb + std::to_string(width) + " setlinewidth 0 setlinecap 300 " + std::to_string(y) +
                    " moveto 4600 " + std::to_string(y + 400) + " lineto stroke\n";
  }
  p.script += "pen null 0 #000000\n";
  for (int i = 0; i < 12; ++i) {
    const int cx = 600 + (i % 6) * 750, cy = 5200 + (i / 6) * 800;
    const auto [hex, rgb] = colour(i + 70);
    // A five-pointed star: the points of a pentagon taken every second one.
    static const int dx[5] = {0, 294, -475, 475, -294}, dy[5] = {-500, 405, -155, -155, 405};
    std::string pts, path;
    for (int k = 0; k < 5; ++k) {
      const std::string point = std::to_string(cx + dx[k]) + " " + std::to_string(cy + dy[k]);
      pts += " ";
      pts += point;
      path += point;
      path += k ? " lineto\n" : " moveto\n";
    }
    p.script += "brush solid " + hex + "\nfillmode winding\npolygon" + pts + "\n";
    p.postscript += rgb + path + "closepath fill\n";
  }
  p.script += "pen solid 6 #000000 geometric\n";
  for (int i = 0; i < 10; ++i) {
    const int y = 6700 - i * 20;
    p.script += "bezier 300 " + std::to_string(y) + " 1500 " + std::to_string(y - 900) + " 3300 " +
                std::to_string(y + 300) + " 4600 " + std::to_string(y - 600) + "\n";
    p.postscript += "0 setgray 6 setlinewidth 300 " + std::to_string(y) + " moveto 1500 " +
                    std::to_string(y - 900) + " 3300 " + std::to_string(y + 300) + " 4600 " +
                    std::to_string(y - 600) + " curveto stroke\n";
  }
  p.script += "endpage\n";
  return p;
}

// The image page: a 1,200 x 900 colour picture drawn twice as large, and a
// text line under it. Both sides read the same pixels from a file: ours a
// 24-bit BMP beside the script (the script's `image` command), Ghostscript
// the same rows as raw RGB.
Page ImagePage(const std::string& rawFile) {
  Page p{"images", "page\nimage picture.bmp 300 300 2400 1800\n", ""};
  p.postscript = "gsave 300 300 translate 2400 1800 scale 1200 900 8 [1200 0 0 900 0 0] (" + rawFile +
                 ") (r) file false 3 colorimage grestore\n";
  p.script += "bkmode transparent\nfont DejaVu_Sans -50\ntext 300 2300 " + TextLine(1) + "\nendpage\n";
  p.postscript += "/Helvetica findfont [50 0 0 -50 0 0] makefont setfont 0 setgray 300 2300 moveto (" +
                  TextLine(1) + ") show\n";
  return p;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  return bool(o);
}

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RatioText(const std::vector<double>& r) {
  std::vector<double> sorted = r;
  std::sort(sorted.begin(), sorted.end());
  char b[64];
  std::snprintf(b, sizeof b, "%.2f (%.2f-%.2f)", zvbench::Median(r), sorted.front(), sorted.back());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string zvhost = argc > 1 ? argv[1] : ZV_BENCH_ZVHOST;
  if (Run("command -v gs") != 0) {
    std::printf("Ghostscript (gs) is not installed: no comparison\n");
    return 0;
  }
  char dirTemplate[] = "/tmp/zvbench_printpath_XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate, root = dir + "/root";
  const std::string beforeRoot = dir + "/before";
  const char* modules = std::getenv("ZV_BENCH_MODULES");
  const char* before = std::getenv("ZV_BENCH_BEFORE");
  const char* beforeHost = std::getenv("ZV_BENCH_BEFORE_ZVHOST");
  auto install = [&](const std::string& at, const char* from) {
    mkdir(at.c_str(), 0700);
    return Run("ZV_SOURCE_DIR='" ZV_BENCH_SOURCE "' '" + zvhost + "' --root '" + at + "' install --samples '" +
               ZV_BENCH_SOURCE "/samples'" + (from ? std::string(" --modules '") + from + "'" : "")) == 0;
  };
  if (!install(root, modules) || (before && !install(beforeRoot, before))) {
    std::fprintf(stderr, "zvhost install failed\n");
    return 1;
  }
  // The picture: a smooth colour field, the same pixels for both sides (raw
  // RGB rows from the top for Ghostscript, a bottom-up 24-bit BMP of BGR
  // pixels for our script; 3,600 bytes a row, no padding).
  const std::string raw = dir + "/picture.rgb";
  {
    constexpr size_t kW = 1200, kH = 900;
    std::string px(kW * kH * 3, '\0'), bmp;
    for (size_t y = 0; y < kH; ++y)
      for (size_t x = 0; x < kW; ++x) {
        char* q = &px[(y * kW + x) * 3];
        q[0] = char((x * 255) / 1199);
        q[1] = char((y * 255) / 899);
        q[2] = char(((x + y) * 127) / 2098);
      }
    auto le = [&bmp](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) bmp += char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t rowBytes = kW * 3, imageBytes = rowBytes * kH;
    bmp += "BM";
    le(14 + 40 + imageBytes, 4), le(0, 4), le(14 + 40, 4);                     // file header
    le(40, 4), le(kW, 4), le(kH, 4), le(1, 2), le(24, 2), le(0, 4), le(imageBytes, 4);  // info header
    le(23622, 4), le(23622, 4), le(0, 4), le(0, 4);                             // 600 dpi, no table
    for (size_t y = kH; y-- > 0;)
      for (size_t x = 0; x < kW; ++x) {
        const char* q = &px[(y * kW + x) * 3];
        bmp += q[2], bmp += q[1], bmp += q[0];
      }
    if (!Write(raw, px) || !Write(dir + "/picture.bmp", bmp)) return 1;
  }
  std::vector<Page> pages = {TextPage(), VectorPage(), ImagePage(raw)};
  const std::string psHead = "%!PS\n<< /PageSize [595.276 841.89] >> setpagedevice\n";
  const std::string psPage = "72 600 div dup scale 0 " + std::to_string(kPageHeight) + " translate 1 -1 scale\n";
  // The three pages as one job: the modules are loaded and the job set up
  // once for its pages, as for a document of several pages (the rows above
  // load them for every page). Each PostScript page starts from the default
  // graphics state that showpage leaves.
  {
    Page job{"job of 3", "", ""};
    for (const Page& p : pages) {
      job.script += p.script;
      job.postscript += "gsave\n" + psPage + p.postscript + "grestore\n" + (&p == &pages.back() ? "" : "showpage\n");
    }
    pages.push_back(std::move(job));
  }
  std::printf("whole print path per page, %s, medians of 5 alternated rounds\n",
              zvbench::CpuTime() ? "processor time of the processes" : "wall clock");
  if (before)
    std::printf("%-10s %-11s %10s %14s %22s %10s %22s\n", "page", "form", "zvhost ms", "Ghostscript ms",
                "ratio gs / ours", "before ms", "before / ours");
  else
    std::printf("%-10s %-11s %10s %14s %22s\n", "page", "form", "zvhost ms", "Ghostscript ms", "ratio gs / ours");
  double alone[2][2] = {};  // [monochrome][ours, Ghostscript]: the pages' medians summed
  for (const Page& p : pages) {
    const bool job = &p == &pages.back();
    std::string file = p.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string script = dir + "/" + file, ps = dir + "/" + file + ".ps";
    if (!Write(script, p.script) || !Write(ps, psHead + (job ? "" : psPage) + p.postscript + "showpage\n")) return 1;
    for (const bool mono : {false, true}) {
      const std::string ours = "'" + zvhost + "' --root '" + root + "' print ZV-P4500 --document '" + script +
                               "' --mode banding" + (mono ? " --monochrome" : "");
      const std::string theirs = std::string("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=") + dir +
                                 "/ -r600 -sDEVICE=" + (mono ? "pgmraw" : "ppmraw") +
                                 " -sOutputFile=/dev/null '" + ps + "'";
      std::string old = ours;
      old.replace(old.find(root), root.size(), beforeRoot);
      if (beforeHost) old.replace(1, zvhost.size(), beforeHost);
      // Each side once before the rounds: with the tree before, our print
      // and its are the recordings compared (a print each, the rounds'
      // prints checked as they run); else our print and Ghostscript's.
      if ((!before && Run(ours) != 0) || Run(theirs) != 0) {
        std::fprintf(stderr, "%s: a side failed:\n  %s\n  %s\n", p.name.c_str(), ours.c_str(), theirs.c_str());
        return 1;
      }
      if (before) {
        // The same stream from both trees, or no figures.
        const std::string mine = dir + "/ours.rec", theirsRec = dir + "/before.rec";
        if (Run(ours + " --record '" + mine + "'") != 0 || Run(old + " --record '" + theirsRec + "'") != 0 ||
            Read(mine).empty() || Read(mine) != Read(theirsRec)) {
          std::fprintf(stderr, "%s, %s: the recorded streams of the two trees differ\n", p.name.c_str(),
                       mono ? "monochrome" : "colour");
          return 1;
        }
      }
      // The sides in turn, each round starting with the next one.
      std::vector<std::pair<const std::string*, std::vector<double>*>> sides;
      std::vector<double> a, b, c, r, rb;
      sides.push_back({&ours, &a});
      sides.push_back({&theirs, &b});
      if (before) sides.push_back({&old, &c});
      for (int round = 0; round < 5; ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
          const auto& side = sides[(size_t(round) + k) % sides.size()];
          int status = 0;
          side.second->push_back(zvbench::TimeOnceWithChildren([&] { status = Run(*side.first); }));
          if (status != 0) {
            std::fprintf(stderr, "%s: a side failed:\n  %s\n", p.name.c_str(), side.first->c_str());
            return 1;
          }
        }
        r.push_back(b.back() / a.back());
        if (before) rb.push_back(c.back() / a.back());
      }
      std::printf("%-10s %-11s %10.0f %14.0f %22s", p.name.c_str(), mono ? "monochrome" : "colour",
                  zvbench::Median(a), zvbench::Median(b), RatioText(r).c_str());
      if (before) std::printf(" %10.0f %22s", zvbench::Median(c), RatioText(rb).c_str());
      std::printf("\n");
      // Each side's cost of a job beside its pages (loading, set-up): the
      // three pages printed alone less the same pages as one job, halved.
      if (job)
        std::printf("%-10s %-11s %10.0f %14.0f   (a job's own cost: the pages alone less the job, halved)\n", "",
                    "", (alone[mono][0] - zvbench::Median(a)) / 2, (alone[mono][1] - zvbench::Median(b)) / 2);
      else
        alone[mono][0] += zvbench::Median(a), alone[mono][1] += zvbench::Median(b);
    }
  }
  if (std::getenv("ZV_BENCH_KEEP")) std::printf("kept: %s\n", dir.c_str());
  else Run("rm -rf '" + dir + "'");
  return 0;
}
