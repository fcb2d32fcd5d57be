// The state of one printer reached over the bidirectional channel: its
// names, its channel, profile and channel table, a cached device ID and the
// stored reply of the last command; the reply filter; the port check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gsn/bidi_channel.h"
#include "gsn/channel_table.h"
#include "gsn/log.h"
#include "gsn/profile.h"

namespace zv::gsn {

constexpr int QKPER_NOTSUPPORT = -1;
constexpr int QKPER_SEND = -9;
constexpr uint32_t kMaxDeviceId = 1024;
constexpr size_t kCommandBlockSize = 48;
constexpr size_t kTerminateBlockSize = 44;
inline constexpr char kSerialInquiry[] = "@RKP INQUIRE SERIALNUMBER \r\n";  // 28 bytes
constexpr size_t kSerialInquiryLength = 28;

inline constexpr char16_t kSchemaSetPrinterName[] = u"\\Printer.ZAVRO_SCHEMA:SetPrinterName";
inline constexpr char16_t kSchemaGetDeviceID[] = u"\\Printer.ZAVRO_SCHEMA:GetDeviceID";
inline constexpr char16_t kSchemaSendCommand[] = u"\\Printer.ZAVRO_SCHEMA:SendCommand";
inline constexpr char16_t kSchemaSetTerminateInf[] = u"\\Printer.ZAVRO_SCHEMA:SetTerminateInf";

// The 48-byte command block for a 28-byte command, and the 44-byte terminate block.
std::vector<uint8_t> BuildCommandBlock(const uint8_t* command, size_t length);
std::vector<uint8_t> BuildTerminateBlock();

// Cleans a raw reply: status answers removed (while the table has the
// command channel), the last ID echo cut up to its form feed. 0 with the
// rest (size 0 when only the ID echo was there), -7 no reply, -9 no
// command channel, no recognisable form, or a rest larger than *size.
int FilterReply(const CChannelTable& table, const uint8_t* reply, size_t length, uint8_t* out, uint32_t* size);

class CPrinterInf {
 public:
  CPrinterInf(const std::string& printer, CGSNLog* log);
  ~CPrinterInf();

  const std::string& Name() const { return name_; }
  // 0 when the printer's port can be used over the channel, else -1 (logged with the reason).
  int CheckSupportPort();
  // Channel count (items of 8 bytes: id, mode, reserved), -19, -1 or another code.
  int GetConnectInf(uint8_t (*items)[8], int maxItems);
  // 0, -5 with the needed size, or a code.
  int GetDeviceID(uint8_t* buffer, uint32_t* size);
  int SendCommand(uint32_t channel, const uint8_t* command, size_t length, uint8_t* buffer, uint32_t* size);
  // Shutdown of the channel.
  void CloseChannel() { channel_.Close(); }
  CBidiIF& Channel() { return channel_; }
  const CChannelTable& Table() const { return table_; }

 private:
  bool Fresh() const;
  int Refresh();
  int Exchange(const uint8_t* command, size_t length);
  int CopyItems(uint8_t (*items)[8], int maxItems) const;
  int Log(const char* message, int rc, const void* data = nullptr, size_t dataLength = 0);

  std::string name_;
  std::u16string wideName_;
  CGSNLog* log_;
  CBidiIF channel_;
  CChannelTable table_;
  std::unique_ptr<ChannelProfile> profile_;
  std::vector<uint8_t> deviceId_;
  bool haveDeviceId_ = false;
  DWORD deviceIdTick_ = 0;
  std::vector<uint8_t> storedReply_;
  bool haveReply_ = false;
  std::vector<uint8_t> lastCommand_;
};

}  // namespace zv::gsn
