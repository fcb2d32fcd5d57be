// The serial-number library against net-snmp's agent: snmpd started by the
// test on a free loopback port with its own configuration, and snmpget
// reading the same objects beside us.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "gsn/codes.h"
#include "gsn/tcpip.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zv::gsn;

const char kIntegerOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.9.1";
const char kMissingOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.7.1";
const char kSerial[] = "ZV4500-SN-0042";
const char kDeviceId[] = "MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;CLS:PRINTER;";

std::string Find(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

struct Output {
  int code = -1;
  std::string out;
};

// Runs a program with extra environment entries; standard output only.
Output Exec(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  for (auto& e : env) envs.push_back(e);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  Output r;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.out.append(buf, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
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
  close(s);
  return ntohs(a.sin_port);
}

class Snmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    snmpd_ = Find("snmpd");
    snmpget_ = Find("snmpget");
    if (snmpd_.empty() || snmpget_.empty()) return;
    dir_ = zv::Root() / "snmpd";
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ / "persist");
    fs::create_directories(dir_ / "mibs");
    {
      std::ofstream conf(dir_ / "snmpd.conf");
      conf << "rocommunity vorta 127.0.0.1\n"
           << "override " << kSerialNumberOid << " octet_str \"" << kSerial << "\"\n"
           << "override " << kDeviceIdOid << " octet_str \"" << kDeviceId << "\"\n"
           << "override " << kIntegerOid << " integer 42\n";
    }
    port_ = FreeUdpPort();
    std::string conf = (dir_ / "snmpd.conf").string(), log = (dir_ / "snmpd.log").string(),
                pidFile = (dir_ / "snmpd.pid").string(), where = "udp:127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {snmpd_, "-f", "-C", "-c", conf, "-Lf", log, "-p", pidFile, where};
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (auto& e : Env()) envs.push_back(e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    // Ready when it answers (bounded).
    for (int i = 0; pid_ && i < 100 && !ready_; ++i) {
      ready_ = Get(kSerialNumberOid).code == 0;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }
  void SetUp() override {
    ASSERT_FALSE(snmpd_.empty() || snmpget_.empty())
        << "snmpd or snmpget is missing: install the Debian packages snmpd and snmp (scripts/packages.txt)";
    ASSERT_TRUE(ready_) << "snmpd did not answer on port " << port_ << "; see " << (dir_ / "snmpd.log");
  }
  // snmpd and snmpget keep their state in the test's folder and load no MIBs.
  static std::vector<std::string> Env() {
    return {"SNMP_PERSISTENT_DIR=" + (dir_ / "persist").string(), "MIBS=", "MIBDIRS=" + (dir_ / "mibs").string(),
            "SNMPCONFPATH=" + (dir_ / "persist").string()};
  }
  static Output Get(const char* oid, const char* community = "vorta") {
    return Exec({snmpget_, "-v1", "-c", community, "-t", "1", "-r", "0", "-On", "-Oqv",
                 "127.0.0.1:" + std::to_string(port_), oid},
                Env());
  }
  static std::string Value(const char* oid) {
    std::string v = Get(oid).out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }

  static inline std::string snmpd_, snmpget_;
  static inline fs::path dir_;
  static inline uint16_t port_ = 0;
  static inline pid_t pid_ = 0;
  static inline bool ready_ = false;
};

TEST_F(Snmpd, HostToolReadsWhatSnmpgetReads) {
  const char* zvhost = std::getenv("ZVHOST");
  ASSERT_TRUE(zvhost);
  gsntest::FreshMachine();
  std::string root = zv::Root().string();
  Output install = Exec({zvhost, "--root", root, "install", "--modules", std::getenv("ZV_MODULES_DIR")});
  ASSERT_EQ(0, install.code) << install.out;
  gsntest::AddTcpPort("IP_127.0.0.1", "127.0.0.1", "");
  zv::spool::PrinterSpec p;
  p.name = u"NetPrinter";
  p.driver = u"ZAVRO ZV-P4500 VKX";
  p.port = u"IP_127.0.0.1";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  gsntest::SetEnvDword("SnmpPort", port_);

  std::string serial = Value(kSerialNumberOid), deviceId = Value(kDeviceIdOid);
  EXPECT_EQ(kSerial, serial);
  EXPECT_EQ(kDeviceId, deviceId);
  Output r = Exec({zvhost, "--root", root, "serial", "NetPrinter"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Serial number: " + serial + "\nGSNGetSerialNumber: 0\n", r.out);
  r = Exec({zvhost, "--root", root, "serial", "NetPrinter", "--device-id"});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_EQ("Device ID: " + deviceId + "\nGSNGetDeviceID: 0\n", r.out);
  // A queue the library refuses: the tool fails with the code.
  gsntest::AddNulPort();
  p.name = u"NulPrinter";
  p.port = u"NulPort";
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  r = Exec({zvhost, "--root", root, "serial", "NulPrinter"});
  EXPECT_EQ(3, r.code);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(1, Exec({zvhost, "--root", root, "serial"}).code);
  EXPECT_EQ(1, Exec({zvhost, "--root", root, "serial", "NetPrinter", "--serial"}).code);
  EXPECT_EQ(3, Exec({zvhost, "--root", root, "serial", "Nobody"}).code);
  gsntest::ClearEnv();
}

TEST_F(Snmpd, AnswersOtherThanAString) {
  CSnmpWrapper wrapper(kSnmpTimeoutMs, port_, "vorta");
  CGSNTcpip tcpip(nullptr, &wrapper);
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  EXPECT_EQ("42", Value(kIntegerOid));
  EXPECT_EQ(-9, MapResult(tcpip.SnmpGet("127.0.0.1", kIntegerOid, buf, &len)));
  // The agent lacks the object: noSuchName with the binding.
  EXPECT_NE(0, Get(kMissingOid).code);
  len = sizeof(buf);
  EXPECT_EQ(-1, MapResult(tcpip.SnmpGet("127.0.0.1", kMissingOid, buf, &len)));
  EXPECT_EQ(sizeof(buf), len);
}

TEST_F(Snmpd, RefusedCommunityTimesOutAndTheNextQuerySucceeds) {
  EXPECT_NE(0, Get(kSerialNumberOid, "wrong").code);  // snmpget gets no answer either
  // The library object's community is one the agent refuses: no answer, -10.
  CSnmpWrapper wrapper(1000, port_, "wrong");
  CGSNTcpip tcpip(nullptr, &wrapper);
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  EXPECT_EQ(-10, MapResult(tcpip.GetSerialNumber("127.0.0.1", buf, &len)));
  EXPECT_EQ(sizeof(buf), len);
  // The next request on the same socket, with the agent's community, is answered.
  SnmpValue v;
  int32_t status = -1;
  ASSERT_EQ(SNMPWRAPPER_OK, wrapper.Get("localhost", "vorta", kSerialNumberOid, v, status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(4u, v.syntax);
  EXPECT_EQ(std::string(kSerial), std::string(v.bytes.begin(), v.bytes.end()));
  wrapper.ReleaseValue(v);
}

}  // namespace
