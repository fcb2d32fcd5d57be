// A helper program that the sync tests start as a child process.
//   hold <mutex> <ready-file>             take the mutex, create ready-file, wait to be killed
//   count <mutex> <counter-file> <n>      n times: take the mutex, add 1 to the number in the file, release
//   args <out-file> [arg...]              write the arguments, each ended by a NUL byte, to out-file
//   env <out-file> <name>                 write the value of an environment variable to out-file
//   cwd <out-file>                        write the current folder to out-file
//   exit <code>                           end with that exit code
//   sleep <ms>                            sleep, then end with 0
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sync/sync.h"

static int Count(const char* name, const char* path, int n) {
  HANDLE m = CreateMutexA(nullptr, FALSE, name);
  if (!m) return 10;
  for (int i = 0; i < n; ++i) {
    DWORD w = WaitForSingleObject(m, 60000);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) return 11;
    long v = 0;
    {
      std::ifstream in(path);
      in >> v;
    }
    {
      std::ofstream out(path, std::ios::trunc);
      out << v + 1;
    }
    if (!ReleaseMutex(m)) return 12;
  }
  CloseHandle(m);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "hold" && argc == 4) {
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, 60000) != WAIT_OBJECT_0) return 3;
    std::ofstream(argv[3]) << "held";
    for (;;) ::pause();
  }
  if (mode == "count" && argc == 5) return Count(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "args" && argc >= 3) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out.write(argv[i], static_cast<std::streamsize>(std::strlen(argv[i]) + 1));
    return 0;
  }
  if (mode == "env" && argc == 4) {
    const char* v = std::getenv(argv[3]);
    std::ofstream(argv[2]) << (v ? v : "<unset>");
    return 0;
  }
  if (mode == "cwd" && argc == 3) {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return 4;
    std::ofstream(argv[2]) << buf;
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "sleep" && argc == 3) {
    ::usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  return 2;
}
