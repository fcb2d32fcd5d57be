// The port-monitor stand-in for the printer maker's local ports (USB, IEEE
// 1394, parallel): it answers the maker's four bidirectional schemas by
// playing the printer from the port's reply script, and writes every request
// to the port's transcript.
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/spool/bidi.h"
#include "platform/spool/bidimonitor.h"
#include "standins/bidimon/script.h"

namespace {

constexpr char kSchemaPrefix[] = "\\Printer.ZAVRO_SCHEMA:";

// Matches a whole schema or the part after a colon. The entry "SendCommand" matches
// "\Printer.ZAVRO_SCHEMA:SendCommand", but "Command" does not, since the character before it is
// 'd'.
bool Names(const std::vector<std::string>& list, const std::string& schema) {
  for (auto& n : list) {
    if (n == schema) return true;
    if (schema.size() > n.size() && schema.compare(schema.size() - n.size(), n.size(), n) == 0 &&
        schema[schema.size() - n.size() - 1] == ':')
      return true;
  }
  return false;
}

void Answer(ZvBidiMonitorItem& it, const std::string& bytes) {
  it.answerCount = 1;
  it.answerType = BIDI_BLOB;
  // At least one byte is asked for, so an empty answer still has a non-null pointer with size 0.
  // The block is left to the receiver of the item, to be released with CoTaskMemFree.
  it.answer = static_cast<BYTE*>(CoTaskMemAlloc(bytes.empty() ? 1 : bytes.size()));
  if (!it.answer) {
    it.answerCount = 0;
    it.result = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  std::memcpy(it.answer, bytes.data(), bytes.size());
  it.answerSize = static_cast<DWORD>(bytes.size());
}

}  // namespace

ZV_EXPORT DWORD ZvBidiMonitorSendRecv(ZvBidiMonitorCall* call) {
  if (!call || !call->port || (call->count && !call->items)) return ERROR_INVALID_PARAMETER;
  std::string port = zv::ToUtf8(call->port);
  zv::bidimon::Script script = zv::bidimon::ReadScript(port);
  {
    std::error_code ec;
    std::filesystem::create_directories(zv::bidimon::TranscriptPath(port).parent_path(), ec);
    // Appended before the delay and the scripted failure, so a failed or timed-out exchange is
    // still recorded.
    std::ofstream t(zv::bidimon::TranscriptPath(port), std::ios::binary | std::ios::app);
    static const char digits[] = "0123456789ABCDEF";
    for (DWORD i = 0; i < call->count; ++i) {
      const ZvBidiMonitorItem& it = call->items[i];
      t << zv::ToUtf8(it.schema) << '\t';
      for (DWORD k = 0; it.input && k < it.inputSize; ++k) t << digits[it.input[k] >> 4] << digits[it.input[k] & 15];
      t << '\n';
    }
  }
  if (script.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));
  // Fails the exchange as a whole: the items are left as the caller filled them.
  if (script.fail) return script.fail;
  for (DWORD i = 0; i < call->count; ++i) {
    ZvBidiMonitorItem& it = call->items[i];
    std::string schema = zv::ToUtf8(it.schema);
    // The "unsupported" list is looked at before "noanswer", so a schema named in both is refused.
    if (schema.rfind(kSchemaPrefix, 0) != 0 || Names(script.unsupported, schema)) {
      it.result = ERROR_BIDI_SCHEMA_NOT_SUPPORTED;
      continue;
    }
    // sizeof counts the closing NUL, hence the minus one.
    std::string name = schema.substr(sizeof(kSchemaPrefix) - 1);
    if (name == "SetPrinterName" || name == "SetTerminateInf") continue;  // taken, nothing to answer
    if (name != "GetDeviceID" && name != "SendCommand") {
      it.result = ERROR_BIDI_SCHEMA_NOT_SUPPORTED;
      continue;
    }
    // Nothing is written to the item here; its result and answer count stay as the caller set
    // them.
    if (Names(script.noAnswer, schema)) continue;
    Answer(it, name == "GetDeviceID" ? script.deviceId : script.reply);
  }
  return 0;
}
