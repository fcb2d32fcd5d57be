// Stand-in for the bidirectional-communication library (the sample INI's
// zvqkapi.dll under QKAPIModule and the printer-data module names).  It plays
// each printer from its section of ZVQKAPI.INI beside the module:
//
//   [QKAPI]                 the library as a whole
//   Initialize=0            what QKInitialize answers (-21, -1: scripted faults)
//   Release=0               what QKRelease answers
//   Transcript=FILE         every call, one line each (default transcript.txt)
//   Pcap=FILE               the SNMP datagrams carried, as a capture file
//   MaxWaitMs=N             no receive waits longer than this (tests)
//
//   [<printer name>]
//   DeviceID=MFG:...;MDL:...;   the device ID (\xNN escapes allowed)
//   Channels=0x10010002:4,4:2   channel records: type:capability bits
//   StatusFile=FILE             the status block, as bytes
//   Status=TEXT                 or: the status block written out (\xNN
//                               escapes allowed)
//   RkpPort=N | RkpPortFile=FILE   the fake printer's job-language port
//                               (a file of "name=port" lines, key "rkp")
//   ReplyDir=DIR                 or: a local printer's reply files,
//                               TOTALSTATUS and FORMLIST
//   Address=A  SnmpPort=161     where SNMP datagrams go: the section's
//                               address, else the address of the printer's
//                               Standard TCP/IP port, else 127.0.0.1 (only
//                               a loopback address is ever reached)
//   ReceiveFailures=N  DelayMs=N  ShortSend=1  ReceiveZero=1   scripted faults
//
// File names are relative to the INI's folder.  Channel handles are numbers
// from 1; a size probe (null buffer) answers -4 with the size.  The SNMP
// channel hands back only a datagram from the printer's address and port.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/loopback.h"
#include "platform/base/proc_cast.h"
#include "platform/base/strings.h"
#include "platform/base/types.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/ddi/qkapi_exports.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr LONG kMoreData = -4;
constexpr LONG kFailed = -1;
constexpr LONG kNoChannel = -5;
constexpr DWORD kJobLanguage = 0x10010002;

std::mutex g_lock;
int g_receiveFailures = 0;  // receives failed since QKInitialize

fs::path Folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Folder), &info) == 0 || info.dli_fname == nullptr) return {};
  return fs::path(info.dli_fname).parent_path();
}

using Section = std::map<std::string, std::string>;

// The INI's sections, keys folded to lower case; read at every call so a
// test may change the printer between calls.
std::map<std::string, Section> ReadIni() {
  std::map<std::string, Section> out;
  std::ifstream f(Folder() / "ZVQKAPI.INI");
  std::string line, current;
  while (std::getline(f, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      current = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
      out[current];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    out[current][key] = line.substr(eq + 1);
  }
  return out;
}

std::string Get(const Section& s, const char* key, const std::string& fallback = "") {
  auto it = s.find(key);
  return it != s.end() ? it->second : fallback;
}
long GetInt(const Section& s, const char* key, long fallback) {
  const std::string v = Get(s, key);
  if (v.empty()) return fallback;
  return std::strtol(v.c_str(), nullptr, 0);
}

fs::path Beside(const std::string& name) {
  fs::path p(name);
  return p.is_absolute() ? p : Folder() / p;
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Section Library() {
  auto ini = ReadIni();
  return ini["QKAPI"];
}

void Record(const std::string& line) {
  const fs::path path = Beside(Get(Library(), "transcript", "transcript.txt"));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

bool FindPrinter(LPCSTR printer, Section& out) {
  if (printer == nullptr) return false;
  auto ini = ReadIni();
  auto it = ini.find(printer);
  if (it == ini.end() || it->first == "QKAPI") return false;
  out = it->second;
  return true;
}

Bytes Unescape(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() + 0 && s[i + 1] == 'x') {
      out.push_back(uint8_t(std::strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(uint8_t(s[i]));
    }
  }
  return out;
}

struct Record8 {
  uint32_t type;
  uint16_t bits;
};
std::vector<Record8> Channels(const Section& s) {
  std::vector<Record8> out;
  std::stringstream list(Get(s, "channels"));
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    out.push_back({uint32_t(std::strtoul(item.substr(0, colon).c_str(), nullptr, 0)),
                   uint16_t(std::strtoul(item.substr(colon + 1).c_str(), nullptr, 0))});
  }
  return out;
}

// Size protocol of the calls that fill a buffer: null buffer (or too small)
// -4 and the size; else the bytes.
LONG Fill(const Bytes& data, LPVOID buffer, DWORD* size) {
  if (size == nullptr) return kFailed;
  if (buffer == nullptr || *size < data.size()) {
    *size = DWORD(data.size());
    return kMoreData;
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  *size = DWORD(data.size());
  return 0;
}

// ---- the capture file of the SNMP datagrams -------------------------------

void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void PutLe32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One raw IPv4/UDP packet per datagram (link type 101, raw IP).
void Capture(const sockaddr_in& from, const sockaddr_in& to, const uint8_t* data, size_t size) {
  const std::string name = Get(Library(), "pcap");
  if (name.empty()) return;
  const fs::path path = Beside(name);
  std::error_code ec;
  const bool fresh = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  Bytes rec;
  if (fresh) {
    PutLe32(rec, 0xA1B2C3D4);
    rec.insert(rec.end(), {2, 0, 4, 0});
    PutLe32(rec, 0);
    PutLe32(rec, 0);
    PutLe32(rec, 65535);
    PutLe32(rec, 101);
  }
  Bytes ip;
  const uint16_t total = uint16_t(20 + 8 + size);
  ip.insert(ip.end(), {0x45, 0});
  Put16(ip, total);
  ip.insert(ip.end(), {0, 0, 0x40, 0, 64, 17, 0, 0});
  const uint8_t* s = reinterpret_cast<const uint8_t*>(&from.sin_addr);
  const uint8_t* d = reinterpret_cast<const uint8_t*>(&to.sin_addr);
  ip.insert(ip.end(), s, s + 4);
  ip.insert(ip.end(), d, d + 4);
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum += uint32_t(ip[i] << 8 | ip[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = uint8_t(~sum >> 8);
  ip[11] = uint8_t(~sum);
  Put16(ip, ntohs(from.sin_port));
  Put16(ip, ntohs(to.sin_port));
  Put16(ip, uint16_t(8 + size));
  Put16(ip, 0);
  ip.insert(ip.end(), data, data + size);
  timeval tv{};
  gettimeofday(&tv, nullptr);
  PutLe32(rec, uint32_t(tv.tv_sec));
  PutLe32(rec, uint32_t(tv.tv_usec));
  PutLe32(rec, uint32_t(ip.size()));
  PutLe32(rec, uint32_t(ip.size()));
  rec.insert(rec.end(), ip.begin(), ip.end());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, rec.data(), rec.size());
  ::close(fd);
}

// ---- channels ---------------------------------------------------------------

struct Channel {
  std::string printer;
  DWORD type = 0;
  int socket = -1;           // TCP to the fake printer, or UDP to the agent
  sockaddr_storage peer{};   // the SNMP agent
  socklen_t peerLength = 0;
  Bytes pending;             // a reply received but not yet handed out
  bool haveReply = false;
};

std::map<LONG, Channel> g_channels;
LONG g_nextHandle = 1;

Channel* Find(HANDLE h) {
  auto it = g_channels.find(LONG(reinterpret_cast<intptr_t>(h)));
  return it != g_channels.end() ? &it->second : nullptr;
}

uint16_t RkpPort(const Section& s) {
  long port = GetInt(s, "rkpport", 0);
  const std::string file = Get(s, "rkpportfile");
  if (port == 0 && !file.empty()) {
    std::ifstream f(Beside(file));
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("rkp=", 0) == 0) port = std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return port > 0 && port < 65536 ? uint16_t(port) : 0;
}

// Waits for bytes on a socket until the deadline: true when some are there.
bool Wait(int socket, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{socket, POLLIN, 0};
    const int r = ::poll(&p, 1, int(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
  }
}

// Takes one reply into the channel's pending bytes; false on time-out.
bool Collect(Channel& c, DWORD timeoutMs) {
  if (c.haveReply) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (c.socket < 0) return false;
  if (c.type == kJobLanguage) {
    // A job-language reply: what arrives until the printer pauses.
    if (!Wait(c.socket, deadline)) return false;
    uint8_t buf[4096];
    for (;;) {
      const ssize_t n = ::recv(c.socket, buf, sizeof buf, 0);
      if (n <= 0) break;
      c.pending.insert(c.pending.end(), buf, buf + n);
      if (c.pending.size() > (1u << 20)) break;
      if (!Wait(c.socket, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) break;
    }
    c.haveReply = !c.pending.empty();
    return c.haveReply;
  }
  // A datagram from the agent's address and port only.
  while (Wait(c.socket, deadline)) {
    uint8_t buf[65536];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(c.socket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return false;
    if (fromLength != c.peerLength || std::memcmp(&from, &c.peer, fromLength) != 0) continue;
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    ::getsockname(c.socket, reinterpret_cast<sockaddr*>(&local), &localLength);
    Capture(reinterpret_cast<const sockaddr_in&>(c.peer), local, buf, size_t(n));
    c.pending.assign(buf, buf + n);
    c.haveReply = true;
    return true;
  }
  return false;
}

// The address of a printer's Standard TCP/IP port ("IPAddress", else
// "HostName"); empty for another port or an unknown printer.
std::string PortAddress(LPCSTR printer) {
  std::u16string name = zv::ToU16(printer);
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need);
  std::u16string port;
  if (need >= sizeof(PRINTER_INFO_2W) && GetPrinterW(h, 2, info.data(), need, &need)) {
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (p->pPortName != nullptr) port = p->pPortName;
  }
  ClosePrinter(h);
  if (port.empty() || port.find(u'\\') != std::u16string::npos) return {};
  const std::string key =
      "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + zv::ToUtf8(port);
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
  std::string address;
  for (const char* value : {"IPAddress", "HostName"}) {
    char text[256] = {};
    DWORD type = 0, cb = sizeof text - 1;
    if (RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &cb) == ERROR_SUCCESS &&
        type == REG_SZ && text[0] != 0) {
      address = text;
      break;
    }
  }
  RegCloseKey(k);
  return address;
}

std::string Ptr(const void* p) { return p != nullptr ? "buffer" : "null"; }
std::string Num(const DWORD* p) { return p != nullptr ? std::to_string(*p) : "null"; }

}  // namespace

ZV_EXPORT LONG QKInitialize() {
  std::lock_guard<std::mutex> hold(g_lock);
  const LONG r = LONG(GetInt(Library(), "initialize", 0));
  g_receiveFailures = 0;
  Record("QKInitialize -> " + std::to_string(r));
  return r;
}

ZV_EXPORT LONG QKRelease() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& [h, c] : g_channels)
    if (c.socket >= 0) ::close(c.socket);
  g_channels.clear();
  const LONG r = LONG(GetInt(Library(), "release", 0));
  Record(r == 0 ? std::string("QKRelease") : "QKRelease -> " + std::to_string(r));
  return r;
}

ZV_EXPORT LONG QKGetDeviceID(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size) {
  std::lock_guard<std::mutex> hold(g_lock);
  Section s;
  LONG r = kFailed;
  if (one == 1 && FindPrinter(printer, s)) r = Fill(Unescape(Get(s, "deviceid")), buffer, size);
  Record("QKGetDeviceID " + std::to_string(one) + " " + (printer ? printer : "null") + " " + Ptr(buffer) + " -> " +
         std::to_string(r) + " size=" + Num(size));
  return r;
}

ZV_EXPORT LONG QKGetAvailableChannel(LONG one, LPCSTR printer, LPVOID buffer, DWORD* size) {
  std::lock_guard<std::mutex> hold(g_lock);
  Section s;
  LONG r = kFailed;
  if (one == 1 && FindPrinter(printer, s)) {
    const auto records = Channels(s);
    Bytes data;
    for (auto& rec : records) {
      PutLe32(data, rec.type);
      data.push_back(uint8_t(rec.bits));
      data.push_back(uint8_t(rec.bits >> 8));
      data.insert(data.end(), {0, 0});
    }
    r = Fill(data, buffer, size);
    if (r == 0) r = LONG(records.size());
  }
  Record("QKGetAvailableChannel " + std::to_string(one) + " " + (printer ? printer : "null") + " " + Ptr(buffer) +
         " -> " + std::to_string(r) + " size=" + Num(size));
  return r;
}

ZV_EXPORT LONG QKOpenChannel(LONG one, LPCSTR printer, LONG type) {
  std::lock_guard<std::mutex> hold(g_lock);
  Section s;
  LONG r = kNoChannel;
  if (one == 1 && FindPrinter(printer, s)) {
    bool offered = false;
    for (auto& rec : Channels(s)) offered = offered || rec.type == DWORD(type) || (rec.type & DWORD(type)) != 0;
    Channel c;
    c.printer = printer;
    c.type = DWORD(type);
    if (offered && DWORD(type) == kJobLanguage) {
      const uint16_t port = RkpPort(s);
      if (port != 0) {
        sockaddr_storage sa{};
        socklen_t len = 0;
        if (zv::ResolveLoopback("127.0.0.1", port, sa, len) == ERROR_SUCCESS) {
          c.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (c.socket >= 0 && ::connect(c.socket, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            ::close(c.socket);
            c.socket = -1;
          }
        }
        if (c.socket < 0) offered = false;
      }
    } else if (offered) {
      const long port = GetInt(s, "snmpport", 161);
      std::string address = Get(s, "address");
      if (address.empty()) address = PortAddress(printer);
      if (address.empty()) address = "127.0.0.1";
      if (port <= 0 || port > 65535 ||
          zv::ResolveLoopback(address, uint16_t(port), c.peer, c.peerLength) != ERROR_SUCCESS) {
        offered = false;
      } else {
        c.socket = ::socket(c.peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        offered = c.socket >= 0;
      }
    }
    if (offered) {
      r = g_nextHandle++;
      g_channels[r] = std::move(c);
    }
  }
  Record("QKOpenChannel " + std::to_string(one) + " " + (printer ? printer : "null") + " " + std::to_string(type) +
         " -> " + std::to_string(r));
  return r;
}

ZV_EXPORT LONG QKCloseChannel(HANDLE h) {
  std::lock_guard<std::mutex> hold(g_lock);
  const LONG id = LONG(reinterpret_cast<intptr_t>(h));
  auto it = g_channels.find(id);
  LONG r = kFailed;
  if (it != g_channels.end()) {
    if (it->second.socket >= 0) ::close(it->second.socket);
    g_channels.erase(it);
    r = 0;
  }
  Record("QKCloseChannel " + std::to_string(id) + " -> " + std::to_string(r));
  return r;
}

ZV_EXPORT LONG QKGetStatus(HANDLE h, BYTE* buffer, DWORD* size) {
  std::lock_guard<std::mutex> hold(g_lock);
  Channel* c = Find(h);
  Section s;
  LONG r = kFailed;
  if (c != nullptr && FindPrinter(c->printer.c_str(), s)) {
    const std::string file = Get(s, "statusfile");
    const std::string text = Get(s, "status");
    if (!file.empty()) r = Fill(ReadFile(Beside(file)), buffer, size);
    else if (!text.empty()) r = Fill(Unescape(text), buffer, size);
  }
  Record("QKGetStatus " + std::to_string(reinterpret_cast<intptr_t>(h)) + " " + Ptr(buffer) + " -> " +
         std::to_string(r) + " size=" + Num(size));
  return r;
}

ZV_EXPORT LONG QKSend(HANDLE h, const BYTE* data, DWORD length) {
  std::lock_guard<std::mutex> hold(g_lock);
  Channel* c = Find(h);
  Section s;
  LONG r = kFailed;
  if (c != nullptr && data != nullptr && FindPrinter(c->printer.c_str(), s)) {
    c->pending.clear();
    c->haveReply = false;
    const DWORD n = GetInt(s, "shortsend", 0) != 0 && length > 0 ? length - 1 : length;
    if (c->type == kJobLanguage && c->socket < 0) {
      // A local printer: the reply file of the inquiry.
      const std::string text(reinterpret_cast<const char*>(data), length);
      const fs::path dir = Beside(Get(s, "replydir", "."));
      const char* name = text.find("TOTALSTATUS") != std::string::npos ? "TOTALSTATUS"
                         : text.find("FORMLIST") != std::string::npos  ? "FORMLIST"
                                                                       : nullptr;
      if (name != nullptr) {
        c->pending = ReadFile(dir / name);
        c->haveReply = !c->pending.empty();
      }
      r = LONG(n);
    } else if (c->type == kJobLanguage) {
      // A reply to an earlier request that nobody took is dropped.
      uint8_t stale[4096];
      while (::recv(c->socket, stale, sizeof stale, MSG_DONTWAIT) > 0) {
      }
      r = ::send(c->socket, data, n, MSG_NOSIGNAL) == ssize_t(n) ? LONG(n) : kFailed;
    } else {
      r = ::sendto(c->socket, data, n, 0, reinterpret_cast<sockaddr*>(&c->peer), c->peerLength) == ssize_t(n)
              ? LONG(n)
              : kFailed;
      if (r >= 0) {
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        ::getsockname(c->socket, reinterpret_cast<sockaddr*>(&local), &localLength);
        Capture(local, reinterpret_cast<const sockaddr_in&>(c->peer), data, n);
      }
    }
  }
  Record("QKSend " + std::to_string(reinterpret_cast<intptr_t>(h)) + " " + std::to_string(length) + " -> " +
         std::to_string(r));
  return r;
}

// A null buffer (or one too small) answers -4 with the pending reply's size;
// a buffer takes the reply.  Time-outs are honoured; a scripted failure
// answers -1 for the first n receives after QKInitialize.
ZV_EXPORT LONG QKReceive(HANDLE h, BYTE* buffer, DWORD* size, DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(g_lock);
  Channel* c = Find(h);
  Section s;
  LONG r = kFailed;
  if (c != nullptr && size != nullptr && FindPrinter(c->printer.c_str(), s)) {
    // The library's own cap on a wait (a test seam of the stand-in).
    const long cap = GetInt(Library(), "maxwaitms", 0);
    if (cap > 0 && DWORD(cap) < timeoutMs) timeoutMs = DWORD(cap);
    // A slow printer: its answer comes DelayMs late, within the time-out or
    // not at all.
    const long delay = GetInt(s, "delayms", 0);
    const bool late = delay > 0 && DWORD(delay) >= timeoutMs;
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(late ? timeoutMs : DWORD(delay)));
    if (late) {
      *size = 0;
      r = kFailed;
    } else if (GetInt(s, "receivezero", 0) != 0) {
      *size = 0;
      r = 0;
    } else if (g_receiveFailures < GetInt(s, "receivefailures", 0)) {
      // The reply is lost: taken off the line and not handed out.
      ++g_receiveFailures;
      Collect(*c, timeoutMs);
      c->pending.clear();
      c->haveReply = false;
      r = kFailed;
    } else if (!Collect(*c, timeoutMs)) {
      *size = 0;
      r = kFailed;
    } else if (buffer == nullptr || *size < c->pending.size()) {
      *size = DWORD(c->pending.size());
      r = kMoreData;
    } else {
      std::memcpy(buffer, c->pending.data(), c->pending.size());
      *size = DWORD(c->pending.size());
      r = LONG(c->pending.size());
      c->pending.clear();
      c->haveReply = false;
    }
  }
  Record("QKReceive " + std::to_string(reinterpret_cast<intptr_t>(h)) + " " + Ptr(buffer) + " " +
         std::to_string(timeoutMs) + " -> " + std::to_string(r) + " size=" + Num(size));
  return r;
}

ZV_CHECK_PROC_TYPE(QKInitialize, PFN_QKInitialize);
ZV_CHECK_PROC_TYPE(QKRelease, PFN_QKRelease);
ZV_CHECK_PROC_TYPE(QKGetDeviceID, PFN_QKGetDeviceID);
ZV_CHECK_PROC_TYPE(QKGetAvailableChannel, PFN_QKGetAvailableChannel);
ZV_CHECK_PROC_TYPE(QKOpenChannel, PFN_QKOpenChannel);
ZV_CHECK_PROC_TYPE(QKCloseChannel, PFN_QKCloseChannel);
ZV_CHECK_PROC_TYPE(QKGetStatus, PFN_QKGetStatus);
ZV_CHECK_PROC_TYPE(QKSend, PFN_QKSend);
ZV_CHECK_PROC_TYPE(QKReceive, PFN_QKReceive);
