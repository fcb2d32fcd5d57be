// The bitmaps and icon groups zvbmp holds: ids, sizes and depths.
#pragma once

#include <string>
#include <vector>

namespace zvtest {

// Lists the bitmaps and icons the tests expect, as plain rows built in memory on each call. Runs
// of equal entries are written as inclusive id ranges, so a row count follows from the bounds. The
// layout tests compare the rows with the raw resource bytes, and the platform tests load and draw
// from the same rows. Adding or dropping a row therefore changes the counts those tests state.
struct BitmapRow {
  std::string name;  // "#id" or the string name
  int w, h, bpp;
  // True for run-length encoded data, whose size cannot be worked out from width, height and
  // depth.
  bool rle;
};

inline std::vector<BitmapRow> BitmapTable() {
  std::vector<BitmapRow> t;
  // Both ends are included: 2201 to 2207 gives seven rows. Rows made here are uncompressed.
  auto range = [&](int a, int b, int w, int h, int bpp) {
    for (int id = a; id <= b; ++id) t.push_back({"#" + std::to_string(id), w, h, bpp, false});
  };
  t.push_back({"IDB_ZAVRO_BITMAP", 139, 28, 4, false});
  range(1994, 2107, 88, 88, 4);
  range(2171, 2174, 85, 26, 4);
  range(2201, 2207, 32, 32, 4);
  // Four sizes taken in rotation from id 2208: 2208 is 33 by 23, 2209 is 23 by 33, and 2218 has
  // index 10 % 4 = 2, so 33 by 25.
  const int order[4][2] = {{33, 23}, {23, 33}, {33, 25}, {25, 33}};
  for (int id = 2208; id <= 2218; ++id) range(id, id, order[(id - 2208) % 4][0], order[(id - 2208) % 4][1], 4);
  range(2220, 2220, 16, 16, 4);
  range(2221, 2222, 32, 32, 4);
  range(2223, 2223, 15, 15, 4);
  range(2224, 2225, 16, 16, 4);
  range(2226, 2226, 16, 16, 1);
  range(2227, 2227, 15, 15, 1);
  range(2228, 2229, 16, 16, 1);
  range(2230, 2232, 49, 50, 4);
  range(2233, 2233, 47, 48, 24);
  range(2234, 2234, 41, 40, 4);
  range(2250, 2252, 49, 50, 1);
  range(2253, 2253, 47, 48, 1);
  range(2270, 2270, 32, 32, 24);
  range(2271, 2271, 32, 32, 1);
  // Pushed directly because range() cannot set the run-length flag.
  for (int id = 2290; id <= 2297; ++id) t.push_back({"#" + std::to_string(id), 16, 16, 4, true});
  range(2310, 2310, 120, 161, 24);
  range(2401, 2410, 43, 50, 24);
  range(2411, 2411, 74, 12, 24);
  range(2413, 2416, 98, 7, 24);
  range(2417, 2417, 92, 10, 24);
  range(2419, 2419, 15, 15, 8);
  range(2420, 2420, 14, 14, 8);
  range(2421, 2426, 43, 50, 24);
  range(2427, 2427, 15, 15, 8);
  range(2428, 2428, 14, 14, 8);
  range(2429, 2430, 43, 50, 24);
  range(2431, 2431, 102, 12, 24);
  range(2432, 2432, 92, 10, 24);
  range(2433, 2444, 21, 26, 4);
  range(3090, 3098, 150, 150, 32);
  range(3430, 3439, 88, 88, 4);
  range(30300, 30303, 34, 34, 4);
  return t;
}

struct IconRow {
  int id, w, h, bpp;
};

inline std::vector<IconRow> IconTable() {
  std::vector<IconRow> t;
  // For ids with gaps between them; range() below covers unbroken runs.
  auto one = [&](std::initializer_list<int> ids, int w, int h, int bpp) {
    for (int id : ids) t.push_back({id, w, h, bpp});
  };
  auto range = [&](int a, int b, int w, int h, int bpp) {
    for (int id = a; id <= b; ++id) t.push_back({id, w, h, bpp});
  };
  one({2450, 2451, 2454, 2462, 2463}, 32, 32, 24);
  one({2460, 2461, 2464}, 32, 32, 8);
  range(2470, 2480, 32, 32, 24);
  range(2490, 2493, 16, 16, 24);
  range(3001, 3012, 32, 32, 4);
  one({3020, 3023, 3024, 3029, 3030, 3035, 3036}, 32, 24, 8);
  range(3100, 3106, 32, 32, 4);
  range(3200, 3205, 32, 32, 32);
  range(3300, 3311, 32, 32, 4);
  range(3320, 3322, 32, 32, 24);
  range(3440, 3451, 150, 150, 8);
  return t;
}

}  // namespace zvtest
