// net-snmp's agent as a test's real peer: started on a free loopback UDP port
// with the test's configuration, its state kept in the test's folder and no
// MIBs loaded, ready when snmpget answers (bounded wait), stopped by the pid
// it was started with.  The net-snmp tools run with the same environment.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace snmptest {

// A program's exit code and standard output.
struct Output {
  int code = -1;
  std::string out;
};
// Runs a program (full path first) with extra environment entries.
Output Exec(std::vector<std::string> args, const std::vector<std::string>& env = {});
// The full path of a program in the system folders, empty when missing.
std::string FindProgram(const char* name);
uint16_t FreeUdpPort();

class Snmpd {
 public:
  Snmpd() = default;
  ~Snmpd();
  Snmpd(const Snmpd&) = delete;
  Snmpd& operator=(const Snmpd&) = delete;

  // Writes `config` as snmpd.conf and the extra files (name, content) into
  // `dir` (emptied first) and starts the agent; true when snmpget with
  // `community` answers `probeOid` (any answer but a time-out) within the
  // bounded wait.  Why not in Error().
  bool Start(const std::filesystem::path& dir, const std::string& config, const std::string& community,
             const std::string& probeOid, const std::vector<std::pair<std::string, std::string>>& files = {});
  void Stop();
  uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& Error() const { return error_; }
  // The environment for the agent and its tools.
  std::vector<std::string> Env() const;

 private:
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = 0;
  std::string error_;
};

}  // namespace snmptest
