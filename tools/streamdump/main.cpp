// zvstreamdump: checks a transcript of band code (the engine host's --calls
// file) and lists its pages and sections.
//
//   zvstreamdump <calls file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/streamdump/transcript.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zvstreamdump <calls file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zvstreamdump: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  streamdump::Transcript t;
  std::string error;
  if (!streamdump::ReadTranscript(data.data(), data.size(), &t, &error) || !streamdump::CheckTranscript(t, &error)) {
    std::fprintf(stderr, "zvstreamdump: %s\n", error.c_str());
    return 1;
  }
  for (size_t p = 0; p < t.pages.size(); ++p) {
    std::printf("page %zu kind %d\n", p + 1, t.pages[p].kind);
    for (const streamdump::Section& s : t.pages[p].sections)
      std::printf("  section band %u %s %zu bytes\n", s.band, s.announced ? "announced" : "unannounced", s.bytes.size());
  }
  return 0;
}
