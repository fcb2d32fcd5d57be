// The monochrome engine's words on an IMMDInit line of a host script:
// plane=N memory=N work=N align=N matrix=bayer4|bayer8|FILE.pgm greys=FILE.
// They fill the longer init record, which begins with the core's record, so
// other engines read only the fields they know.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/immd_api.h"

namespace enginehost {

struct MonoInitWords {
  bool any = false;  // a monochrome word was on the line
  int32_t plane = 0;
  uint32_t memory = 4;
  int32_t work = 1 << 20;
  int32_t align = 8;
  uint16_t matrixWidth = 4, matrixHeight = 4;
  std::vector<uint8_t> cells;   // the threshold matrix, row by row
  std::vector<uint8_t> greys;   // 256 bytes or empty
  ImmdMonoScreen screen{};
};

// Bayer ordered-dither thresholds of size n (4 or 8), scaled to 0..255.
std::vector<uint8_t> BayerMatrix(int n);

// A binary PGM (P5, maxval at most 255) as width, height and cells.
bool ReadPgm(const std::filesystem::path& file, uint16_t* width, uint16_t* height, std::vector<uint8_t>* cells,
             std::string* error);

// Takes the words out of tokens (the rest stay for the core's numbers);
// files are found beside the script. A Bayer 4 x 4 matrix unless one is
// named.
bool TakeMonoWords(std::vector<std::string>& tokens, const std::filesystem::path& dir, MonoInitWords* out,
                   std::string* error);

// The record for the engine; w must outlive it.
ImmdMonoInitInfo MonoRecord(const ImmdInitInfo& core, MonoInitWords& w);

}  // namespace enginehost
