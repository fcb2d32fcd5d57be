// The printer's resident faces: ids, styles and selection parameters of the
// font metrics (type 517) and font descriptions (type 519) of zvres.
#pragma once

#include <string>
#include <vector>

namespace zvresgen {

struct FontResource {
  int id;
  std::string face;
  bool italic;
  bool bold;
  int weightCode;     // parameter of the weight sequence
  int symbolSet;
  int spacing;        // 0 fixed, 1 proportional
  int typeface;
  int pitchFamily;    // dfPitchAndFamily: bit 0 variable pitch, family in the high nibble
  int charSet;        // 0 ANSI, 2 symbol
  int firstChar;
  int masterUnits;
  int points;
  int weight;         // dfWeight
  int pixWidth;       // pitch of a fixed-pitch face, else 0
  int defaultChar;    // absolute code
  bool fontSim;       // carries a FONTSIM block
  bool variable() const { return (pitchFamily & 1) != 0; }
};

// The 88 resources in id order.
const std::vector<FontResource>& FontResources();

}  // namespace zvresgen
