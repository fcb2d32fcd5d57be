// A test wrapper for a slow start of the job arranger: waits
// $ZV_SLOW_START_MS milliseconds, then runs $ZV_SLOW_START_PROGRAM in its
// place with the same arguments (the descriptor the starter waits on for the
// input-idle signal goes on to it).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int, char** argv) {
  const char* program = std::getenv("ZV_SLOW_START_PROGRAM");
  const char* ms = std::getenv("ZV_SLOW_START_MS");
  if (!program) return 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atol(ms) : 0));
  argv[0] = const_cast<char*>(program);
  ::execv(program, argv);
  return 2;
}
