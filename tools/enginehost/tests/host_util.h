// Running the engine host from tests.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts programs from tests and hands back their exit status and output. RunScript prepares a
// directory under Root(), writes the script into it, has Run start the host with its standard
// output sent to a file there, and returns that file split into lines.
extern char** environ;

namespace hosttest {

inline std::filesystem::path BinaryDir() {
  const char* d = std::getenv("ZV_BINARY_DIR");
  return d ? d : ".";
}
inline std::filesystem::path Root() {
  const char* d = std::getenv("ZV_ROOT");
  return d ? d : "./var";
}
inline std::filesystem::path EngineModule() { return BinaryDir() / "modules" / "zvrastk.so"; }
inline std::filesystem::path HostProgram() { return BinaryDir() / "tools" / "enginehost" / "zvenginehost"; }

// Runs a program with an argument vector; its standard output goes to a file.
// Returns the exit status, or -1.
inline int Run(const std::vector<std::string>& args, const std::filesystem::path& stdoutFile) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // The vector borrows the strings' own buffers, so args must stay unchanged until the spawn
  // returns. It must also hold at least the program name, since argv[0] is what gets looked up.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal gives -1, as does one that never started; real exit statuses are 0
  // to 255, so the two cannot be confused.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A final newline adds no empty line: "a\nb\n" gives two entries.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

// Runs a script through the engine host; returns its output lines.
inline std::vector<std::string> RunScript(const std::string& name, const std::string& script, int* exitCode,
                                          const std::vector<std::string>& extra = {}) {
  const std::filesystem::path dir = Root() / name;
  // Output left by an earlier run must not pass for this one's, so tests sharing a name also wipe
  // each other's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The temporary stream closes at the end of the statement, which puts the script on disk
    // before the host opens it.
    std::ofstream(dir / "script.immd") << script;
  }
  std::vector<std::string> args = {HostProgram().string(), "--engine", EngineModule().string(), "--script",
                                   (dir / "script.immd").string(), "--out", (dir / "out").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  *exitCode = Run(args, dir / "stdout.txt");
  return Lines(ReadFile(dir / "stdout.txt"));
}

}  // namespace hosttest
