// The figure writer of the analyser's cross-checks: one list of figures
// becomes VKX/Page print data (with its job-language header) for the
// analyser and the same drawing as a script of IMMD calls for the engine
// host, so that the analyser's pages and an engine's pages of one list can
// be compared pixel for pixel.
//
// The list, one statement a line ('#' starts a comment; numbers are dots):
//   language mono|colour   the page language (before the first page;
//                           colour by default)
//   page W H               a new page of W x H dots (the first line, or the
//                           pages keep the size of the first)
//   colour R G B           fill and outline colour (colour language)
//   grey G                 fill and outline grey level
//   rop CODE               the logical function of figures (0 to 255)
//   mode fill|outline|both how the closed figures are drawn
//   rule evenodd|winding   the fill rule
//   width W [CAP [JOIN]]   line width, cap 0 to 2, join 0 to 3
//   miter LIMIT            the miter limit (1 or more)
//   dash OFFSET L1 L2 ...  a dash pattern; "solid" ends it
//   rect X1 Y1 X2 Y2 [R]   a rectangle (R: corner radius)
//   polygon X Y X Y ...    a polygon (one subpath)
//   polyline X Y X Y ...   a polyline, always stroked
//   ellipse CX CY RX RY
//   arc|fan|bow CX CY RX RY SX SY EX EY
//   bezier X0 Y0 X1 Y1 ... a start point and groups of three points
//   clip X1 Y1 X2 Y2       the clip becomes that rectangle's inside (the
//                           rest of the page draws within it)
//   cliprect X1 Y1 X2 Y2   the clip becomes the rectangle X1 to X2 - 1, Y1
//                           to Y2 - 1 (the clip rectangle command)
//   clipmode M             the clip source: 1 after 2 makes the last
//                           clip rectangle the clip again
//   background R G B       the colour of a pattern's 0 bits
//   bitimage X Y W H ROW.. a bit image drawn at (X, Y) in the colour; a row
//                           is hex digits, (W + 7) / 8 bytes
//   image X Y W H          a colour image of W x H pixels (a fixed pattern of
//                           colours) drawn one to one at (X, Y)
//   pattern ID ROW ...     fills take a two-level pattern 32 dots wide, one
//                           row of 8 hex digits a word (1 bits in the
//                           colour, 0 bits in the background); an outline
//                           ends it (outlines take the default pattern)
// Every page starts with the current colour, operation, mode, rule and line
// attributes given to both sides again.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zv::analyser::figures {

struct Output {
  std::string vkx;     // print data: header, commands, a form feed per page
  std::string script;  // engine host script (IMMDInit ... IMMDEnd)
  int pages = 0;
  int width = 0, height = 0;  // dots of the pages
  // Where the device pixel (0, 0) of a page lies in the analyser's page
  // picture.
  int originX = 20, originY = 20;
  // Files the script names (relative to its folder): name and bytes.
  std::vector<std::pair<std::string, std::string>> files;
};

// false (with `error` naming the line) for a list it cannot write.
bool Write(const std::string& list, Output* out, std::string* error);

}  // namespace zv::analyser::figures
