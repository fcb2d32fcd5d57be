/*
 * Starts a real snmpd for a test and runs command-line tools against it. Start() fills a fresh
 * folder, spawns the agent on a free loopback port and then polls it with snmpget through Exec()
 * until it answers. The agent and the tools get the same settings from Env(), which depends on the
 * folder Start() stored. Stop(), also called by the destructor, ends the process recorded in pid_.
 */
#include "common/snmp/testsupport/snmpd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace snmptest {

namespace fs = std::filesystem;

std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

namespace {

// The pointers borrow from the strings, so `v` must outlive the result and stay unchanged. The
// closing null is the end mark posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  envs.insert(envs.end(), extra.begin(), extra.end());
  return envs;
}

}  // namespace

Output Exec(std::vector<std::string> args, const std::vector<std::string>& env) {
  std::vector<std::string> envs = Environment(env);
  std::vector<char*> argv = Pointers(args), envp = Pointers(envs);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  Output r;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // output.
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.out.append(buf, size_t(n));
    int status = 0;
    // Waiting comes after reading: a child that fills the pipe blocks until it is read, and would
    // never exit if waited for first.
    waitpid(pid, &status, 0);
    // A program ended by a signal gives 128; one that could not be spawned keeps the default -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  close(fds[0]);
  return r;
}

uint16_t FreeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Closing frees the number so that the agent can bind it.
  close(s);
  return ntohs(a.sin_port);
}

Snmpd::~Snmpd() { Stop(); }

std::vector<std::string> Snmpd::Env() const {
  return {"SNMP_PERSISTENT_DIR=" + (dir_ / "persist").string(), "MIBS=", "MIBDIRS=" + (dir_ / "mibs").string(),
          "SNMPCONFPATH=" + (dir_ / "persist").string()};
}

bool Snmpd::Start(const fs::path& dir, const std::string& config, const std::string& community,
                  const std::string& probeOid, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string snmpd = FindProgram("snmpd"), snmpget = FindProgram("snmpget");
  if (snmpd.empty() || snmpget.empty()) {
    error_ = "snmpd or snmpget is missing: install the Debian packages snmpd and snmp (scripts/packages.txt)";
    return false;
  }
  dir_ = dir;
  std::error_code ec;
  // Everything in the folder is deleted, so the caller must pass one that belongs to the test.
  fs::remove_all(dir_, ec);
  fs::create_directories(dir_ / "persist");
  fs::create_directories(dir_ / "mibs");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // agent starts.
  std::ofstream(dir_ / "snmpd.conf") << config;
  for (auto& [name, content] : files) std::ofstream(dir_ / name) << content;
  port_ = FreeUdpPort();
  // -f keeps snmpd in the foreground, so pid_ is the agent itself and not a parent that has
  // already exited.
  std::vector<std::string> args = {snmpd, "-f", "-C", "-c", (dir_ / "snmpd.conf").string(), "-Lf",
                                   (dir_ / "snmpd.log").string(), "-p", (dir_ / "snmpd.pid").string(),
                                   "udp:" + Address()};
  std::vector<std::string> envs = Environment(Env());
  std::vector<char*> argv = Pointers(args), envp = Pointers(envs);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = 0;
    error_ = "snmpd could not be started";
    return false;
  }
  // The pauses alone add up to 10 s; with a 1 s time-out in each try the wait can reach about 110
  // s.
  for (int i = 0; i < 100; ++i) {
    Output r = Exec({snmpget, "-v1", "-c", community, "-t", "1", "-r", "0", Address(), probeOid}, Env());
    if (r.code == 0 || r.out.find("Error in packet") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "snmpd did not answer on " + Address() + "; see " + (dir_ / "snmpd.log").string();
  // The agent may still be running here; pid_ stays set so that Stop() ends it.
  return false;
}

void Snmpd::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Clearing pid_ makes a second Stop() harmless and keeps a reaped pid from being signalled
    // again.
    pid_ = 0;
  }
}

}  // namespace snmptest
