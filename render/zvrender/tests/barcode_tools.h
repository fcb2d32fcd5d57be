// Test helpers for barcodes: a module row written as a PNG, zbarimg's reading
// of a PNG, and zint's module dump of the same data.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/tests/shell_output.h"

namespace zvtest {

inline std::string RunCommand(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

inline bool HaveTool(const char* name) {
  return RunCommand(std::string("command -v ") + name + " 2>/dev/null").find(name) != std::string::npos;
}

// Quotes a word for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Rows of cells ('0' white, anything else black) as a PNG, `px` pixels a
// cell, with a white margin of 20 cells and bars 120 pixels high.
inline bool WriteBarsPng(const std::string& cells, int px, const std::filesystem::path& file) {
  const int margin = 20 * px, w = int(cells.size()) * px + 2 * margin, h = 160;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != '0') cairo_rectangle(cr, margin + double(i) * px, 20, px, 120);
  cairo_fill(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// zbarimg's lines ("TYPE:data"), one per symbol found.
inline std::vector<std::string> ZbarRead(const std::filesystem::path& png) {
  std::vector<std::string> lines;
  std::string out = RunCommand("zbarimg --nodbus -q " + Quote(png.string()) + " 2>/dev/null");
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (end > at) lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// zint's dump: one row of '0'/'1' per line.
inline std::vector<std::string> ZintDump(const std::string& args) {
  std::vector<std::string> rows;
  std::string out = RunCommand("zint --dump " + args + " 2>/dev/null");
  std::string row;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\n') {
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      const int v = std::stoi(std::string(1, c), nullptr, 16);
      for (int b = 3; b >= 0; --b) row += ((v >> b) & 1) ? '1' : '0';
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

}  // namespace zvtest
