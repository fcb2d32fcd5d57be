/*
 * Turns a captured port stream back into a list of elements and notes where it breaks the frame's
 * rules. ReadRkpCapture cuts the capture at each LF and classifies the line by its first bytes;
 * lines that start with "@RKP " also go through CheckRkpLine, which hands the ones that carry
 * items to CheckItems. Problems are collected as text and do not stop the reading. A second pass
 * over the finished list checks the neighbours of each end line, since the line after it is not
 * yet read in the first pass.
 */
#include "spool/rkp_check.h"

namespace zv::spl {

namespace {

bool IsKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Items ` KEY="value"` from `pos` to the end.
bool CheckItems(std::string_view l, size_t pos, std::string* problem) {
  // An empty rest passes, so a bare "@RKP JI" is valid, while a blank with no key after it is
  // malformed.
  while (pos < l.size()) {
    if (l[pos] != ' ') {
      *problem = "text outside an item at column " + std::to_string(pos);
      return false;
    }
    size_t k = ++pos;
    while (pos < l.size() && IsKeyChar(l[pos])) ++pos;
    // The length test comes before the two character tests so that both positions exist when they
    // are read.
    if (pos == k || pos + 1 >= l.size() || l[pos] != '=' || l[pos + 1] != '"') {
      *problem = "malformed item at column " + std::to_string(k);
      return false;
    }
    size_t close = l.find('"', pos + 2);
    if (close == std::string_view::npos) {
      *problem = "item without its closing quote at column " + std::to_string(k);
      return false;
    }
    pos = close + 1;
    // The value stops at the first quote, so a raw quote inside it shows up here: in A="x"y" the
    // character after the second quote is y, neither a blank nor the end.
    if (pos < l.size() && l[pos] != ' ') {
      *problem = "unescaped quote in the value of " + std::string(l.substr(k, l.find('=', k) - k));
      return false;
    }
  }
  return true;
}

}  // namespace

const char* RkpElementName(RkpElementKind k) {
  switch (k) {
    case RkpElementKind::Filler: return "filler";
    case RkpElementKind::Enter: return "enter";
    case RkpElementKind::Header: return "header";
    case RkpElementKind::StatusSheet: return "status sheet";
    case RkpElementKind::Pages: return "pages";
    case RkpElementKind::End: return "end";
    case RkpElementKind::Between: return "between";
  }
  return "?";
}

bool CheckRkpLine(std::string_view l, std::string* problem) {
  if (l.size() > 255) {
    *problem = "line of " + std::to_string(l.size()) + " characters (at most 255)";
    return false;
  }
  for (size_t i = 0; i < l.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(l[i]);
    // ESC may stand only first and 0x01 only right after it; tab and CR count as control bytes
    // too. The unsigned copy keeps bytes from 0x80 up from comparing as negative.
    if (c < 0x20 && !(i == 0 && c == 0x1b) && !(i == 1 && c == 0x01 && l[0] == 0x1b)) {
      *problem = "control byte " + std::to_string(c) + " at column " + std::to_string(i);
      return false;
    }
  }
  for (const char* cmd : {"@RKP JI", "@RKP SJ", "@RKP JOBCONTROL"}) {
    std::string_view c(cmd);
    // The command must fill the line or be followed by a blank, so a longer word with the same
    // start is not parsed as items.
    if (l.substr(0, c.size()) == c && (l.size() == c.size() || l[c.size()] == ' '))
      return CheckItems(l, c.size(), problem);
  }
  if (l.substr(0, 8) == "@RKP CO " && l.find('"') != std::string_view::npos) {
    *problem = "quote in a comment line";
    return false;
  }
  return true;
}

RkpCaptureReport ReadRkpCapture(std::span<const uint8_t> capture) {
  RkpCaptureReport r;
  std::string_view all(reinterpret_cast<const char*>(capture.data()), capture.size());
  size_t pos = 0;
  size_t ends = 0;
  bool inJob = false;
  while (pos < all.size()) {
    size_t lf = all.find('\n', pos);
    const bool complete = lf != std::string_view::npos;
    const size_t stop = complete ? lf : all.size();
    std::string_view line = all.substr(pos, stop - pos);
    const size_t bytes = stop - pos + (complete ? 1 : 0);
    // Takes the current line's offset through a reference to pos, so it must be called before pos
    // moves on.
    auto problem = [&](const std::string& what) {
      r.problems.push_back("offset " + std::to_string(pos) + ": " + what);
    };
    RkpElement e{RkpElementKind::Between, pos, bytes, std::string(line.substr(0, 300))};
    if (line.substr(0, 15) == std::string_view("\x1b\x01@RKP COMMENT ", 15)) {
      e.kind = RkpElementKind::Filler;
      e.text = "@RKP COMMENT";
      // The count includes the LF, matching WsdCommentFiller: 65,535 bytes and the LF.
      if (bytes != 65536) problem("filler of " + std::to_string(bytes) + " bytes (65,536 expected)");
    } else if (line == std::string_view("\x1b\x01@RKP ", 7)) {
      e.kind = RkpElementKind::Enter;
    } else if (line.substr(0, 5) == "@RKP ") {
      // The trailing blank is part of the match; without it the line would count as a header and
      // leave the job open.
      if (line == "@RKP EJ ") {
        e.kind = RkpElementKind::End;
        if (!inJob) problem("end line without a job start");
        inJob = false;
        ++ends;
      } else if (line.substr(0, 11) == "@RKP PRINT ") {
        e.kind = RkpElementKind::StatusSheet;
      } else if (line.substr(0, 15) == "@RKP JI PAGES=\"") {
        e.kind = RkpElementKind::Pages;
      } else {
        e.kind = RkpElementKind::Header;
        if (line.substr(0, 8) == "@RKP SJ ") {
          if (inJob) problem("job start inside a job (missing trailer)");
          inJob = true;
          ++r.jobs;
        }
      }
      std::string why;
      if (!CheckRkpLine(line, &why)) problem(why);
      if (!complete) problem("job-language line without its line end");
    }
    if (e.kind == RkpElementKind::Between) {
      e.pageLines = line.substr(0, 9) == "#JC PAGE " ? 1 : 0;
      if (!r.elements.empty() && r.elements.back().kind == RkpElementKind::Between) {
        RkpElement& b = r.elements.back();
        b.bytes += bytes;
        ++b.lines;
        b.pageLines += e.pageLines;
      } else {
        r.elements.push_back(std::move(e));
      }
    } else {
      r.elements.push_back(std::move(e));
    }
    pos = stop + (complete ? 1 : 0);
  }
  if (inJob) r.problems.push_back("end of capture: the last job has no trailer");
  // Every trailer ends with the enter line after its end line.
  for (size_t i = 0; i < r.elements.size(); ++i) {
    if (r.elements[i].kind != RkpElementKind::End) continue;
    if (i + 1 >= r.elements.size() || r.elements[i + 1].kind != RkpElementKind::Enter)
      r.problems.push_back("offset " + std::to_string(r.elements[i].offset) + ": end line not followed by the enter line");
    if (i == 0 || r.elements[i - 1].kind != RkpElementKind::Enter)
      r.problems.push_back("offset " + std::to_string(r.elements[i].offset) + ": end line not after the enter line");
  }
  // An empty capture gives an empty report with no problem, but one holding only fillers or page
  // data is reported.
  if (r.jobs == 0 && ends == 0 && !capture.empty()) r.problems.push_back("no RKP frame in the capture");
  return r;
}

}  // namespace zv::spl
