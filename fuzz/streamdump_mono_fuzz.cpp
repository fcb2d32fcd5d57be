// The monochrome transcript reader given arbitrary transcripts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/streamdump/mono_transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamdump::MonoTranscript t;
  std::string error;
  // Only a transcript the reader accepts is checked, and the check's answer is dropped: a refusal
  // also ends the run normally.
  if (streamdump::ReadMonoTranscript(data, size, &t, &error)) streamdump::CheckMonoTranscript(t, &error);
  return 0;
}
