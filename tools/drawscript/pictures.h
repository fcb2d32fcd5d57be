// Pictures the drawing scripts place with StretchDIBits: a photograph-like
// picture and a scan-like line drawing, made by formula at any depth as a
// device-independent bitmap (header with its colour table or masks, rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::drawscript {

// kind "photo" or "scan"; depth 1 (black and white), 4 (16 greys), 8 (a
// 256-colour sepia table), 16 (5-6-5 bit fields), 24 (bottom-up rows) or 32
// (bit fields, top-down rows). False for another kind or depth or a size
// outside 1..4096.
bool MakePicture(const std::string& kind, int depth, int width, int height, std::vector<uint8_t>* info,
                 std::vector<uint8_t>* bits);

// Red, green, blue (0-255) of pixel (x, y) of a w x h picture, photo or
// scan: the formula MakePicture's pixels follow.
void PictureColour(bool photo, int x, int y, int w, int h, int rgb[3]);

}  // namespace zv::drawscript
