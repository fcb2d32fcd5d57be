// Drawing scripts: documents written as text, one drawing call a line, that
// the host tool and the tests draw on a printer DC.
//
//   # a comment; blank lines are skipped
//   page                         starts a page (StartPage); endpage ends it
//   paper SIZE [portrait|landscape]
//                                between pages: ResetDC with the DC's DEVMODE
//                                given the paper (letter legal executive a3 a4
//                                a5 b4 b5, or a DEVMODE paper code) and the
//                                orientation; before the first page it is the
//                                job's paper
//   pen STYLE WIDTH COLOR [geometric] [cap=round|square|flat]
//       [join=round|bevel|miter] [dashes=A,B,...]
//                                STYLE: solid dash dot dashdot dashdotdot null
//                                alternate user (with dashes=)
//   brush solid COLOR | brush hatch STYLE COLOR | brush null
//   brush pattern W H COLOR...   a W x H colour pattern, row by row
//   brushorigin X Y              SetBrushOrgEx: where hatch and pattern tiles
//                                start (device pixels)
//   rop2 N                       1-16 (13 copy, 7 xor, 11 nop ...)
//   fillmode alternate|winding
//   bkcolor COLOR | textcolor COLOR
//   moveto X Y | lineto X Y      (MoveToEx, LineTo)
//   polylineto X Y ...           PolylineTo from the current position
//   bezierto X Y ...             PolyBezierTo: 3n points from the current position
//   polyline X Y X Y ...         polygon X Y X Y ...
//   polypolygon N1,N2,... X Y ...
//   rectangle L T R B | ellipse L T R B
//   bezier X Y ...               1 + 3n points
//   beginpath endpath closefigure strokepath fillpath strokeandfillpath
//                                inside a bracket moveto starts a figure,
//                                lineto, polylineto and bezierto continue it,
//                                closefigure closes it; fillmode decides the fill
//   miterlimit N                 SetMiterLimit (N >= 1; 10 when a DC is made)
//   clip rect L T R B            intersects the clip with the rectangle
//   clip polygon alternate|winding X Y ...   the clip becomes the polygon
//   clip path MODE               SelectClipPath of the ended path
//   clip region MODE alternate|winding N1,N2,... X Y ...
//                                CreatePolyPolygonRgn (rings of at least 3
//                                points), ExtSelectClipRgn; MODE is and, or,
//                                xor, diff or copy
//   clip none
//   transform M11 M12 M21 M22 DX DY | transform none
//   picture photo|scan DEPTH W H X Y DW DH [SX SY SW SH]
//                                a W x H picture made by formula (depth 1, 4,
//                                8, 16, 24 or 32) stretched onto DW x DH at X Y
//                                (a negative DW or DH mirrors), or its part
//                                SX SY SW SH (counted from its top row)
//   image, imageblt, imagemask: pictures from BMP, PNG and JPEG files
//   (tools/drawscript/image_commands.h)
//   font, bkmode, textalign, text, textopaque, textdx, textglyphs: the text
//   commands (tools/drawscript/text_commands.h)
//   include NAME                 between pages: the pages of the script NAME
//                                of the same folder (ParseFile only)
//
// COLOR is #RRGGBB or sys:N, the system colour N (GetSysColor, 0-30: 5
// window, 8 window text, 13 highlight, 15 button face ...); hatch STYLE is horizontal vertical fdiagonal bdiagonal
// cross diagcross. Coordinates, pen widths and dashes may have fractions
// (3.25); a script that uses one draws every coordinate in sixteenths of a
// unit under a world transform that divides by 16 (GM_ADVANCED; rectangles
// then keep their right and bottom edges, as the advanced mode draws them).
// Pen widths other than 0 and 1 and geometric dashes count in those units
// too. Text, built-in pictures, clip rectangles and regions keep whole units
// (regions are in device pixels). Other numbers are whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zv::drawscript {

struct Command {
  int line = 0;
  std::string source;  // the included script the command comes from; empty: the main one
  std::string op;
  std::vector<std::string> args;
};

struct Script {
  std::vector<Command> commands;
  int pages = 0;
  // Where picture files are read from: the script's folder (ParseFile);
  // empty after Parse, the working directory then.
  std::filesystem::path folder;
};

// Checks every line (operation, number and form of its arguments, pages
// opened and closed). False with "line N: OP: what (column C)" in *error, C
// the column (from 1) of the argument the message quotes, else of the
// command.
bool Parse(std::string_view text, Script* out, std::string* error);
// Reads and checks a script file; each include line is replaced by the
// commands of the script it names, a plain file name in the same folder
// (includes nest at most four deep; a file has at most 4 MiB, the script with
// its includes at most 10,000 pages and 2,000,000 commands). False with
// "FILE: line N: what" in *error.
bool ParseFile(const std::filesystem::path& file, Script* out, std::string* error);

// Draws the script as one document named `docName` on the printer DC:
// StartDoc, the pages, EndDoc (AbortDoc when a call fails). False with the
// failing line and call in *error.
bool Run(HDC dc, const Script& script, const std::u16string& docName, std::string* error);

}  // namespace zv::drawscript
