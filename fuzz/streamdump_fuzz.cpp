// The band code reader given arbitrary transcripts: a message or success,
// never a crash or a hang.
#include <cstdint>
#include <string>

#include "tools/streamdump/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamdump::Transcript t;
  std::string error;
  if (streamdump::ReadTranscript(data, size, &t, &error)) streamdump::CheckTranscript(t, &error);
  return 0;
}
