// The picture-file commands of drawing scripts (platform/gdi/picturefile.h
// reads the files):
//   image FILE X Y DW DH [SX SY SW SH] [rop=R]
//        the file's bitmap through StretchDIBits onto DW x DH at X Y (a
//        negative DW or DH mirrors), or its part SX SY SW SH counted from
//        its top row
//   imageblt FILE X Y [DW DH] [rop=R]
//        the bitmap as a DIB section in a memory DC, copied by BitBlt (its
//        own size) or StretchBlt (DW x DH)
//   imagemask FILE MASK X Y [rop=F,B]
//        MaskBlt of the bitmap through the 1-bit picture MASK (white: the
//        foreground ROP F, default srccopy; black: B, default the
//        destination as it is)
// FILE and MASK are paths below the script's folder (no "..", no absolute
// path). R, F and B: a ROP3 name (srccopy srcpaint srcand srcinvert
// srcerase notsrccopy notsrcerase mergecopy mergepaint patcopy patpaint
// patinvert dstinvert blackness whiteness dstcopy) or a hexadecimal 0xXXXXXX
// raster operation.
#pragma once

#include <filesystem>
#include <string>

#include "platform/gdi/gdi.h"
#include "tools/drawscript/drawscript.h"

namespace zv::drawscript {

bool IsImageOp(const std::string& op);
// Empty when the arguments are right, else what is wrong (the file is not read).
std::string CheckImage(const Command& c);
// The picture files a command names (FILE, and MASK of imagemask).
std::vector<std::string> ImageFiles(const Command& c);
// Draws one picture command, the files read from `folder`; `unit` scales
// the destination numbers (drawing in fractional units). False with what
// failed in *error.
bool RunImage(HDC dc, const Command& c, const std::filesystem::path& folder, double unit, std::string* error);

}  // namespace zv::drawscript
