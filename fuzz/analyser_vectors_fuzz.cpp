// The analyser's encoded-vector decoder alone over arbitrary streams, on a
// started page whose code table names the path commands (and a name that
// is no path command): no read past the stream, the cursor ends inside it,
// no command stays pending.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zv::analyser::CPrintDataAnalyzer;
  CPrintDataAnalyzer a;
  a.pageByteBudget = uint64_t{4} << 20;
  const std::string table = "bgpGmvpGlnpGzbpGclpGenpGcapGdrpGrGeGlGpGbGwlG";
  const std::string page = "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n\x1D-1;200;150psE\x1D" "0poE\x1D" "20;20loE\x1D" +
                           std::to_string(table.size()) + ";1ec{E" + table;
  a.AnalyzeBuffer(page, u"C:\\fuzz\\vectors.prn");
  const std::string stream(reinterpret_cast<const char*>(data), size);
  a.inputKind = 1;
  zv::analyser::Cursor cur{stream.data(), stream.data() + stream.size()};
  a.DecodeVectors(cur);
  if (cur.p < stream.data() || cur.p > stream.data() + stream.size() || a.commandPending) __builtin_trap();
  return 0;
}
