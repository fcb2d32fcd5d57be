// The replay starting the real players from their modules on the recording
// engine and the output-module stand-in: the job starts and ends, and
// pass-through bytes reach the job's output stream.
#include <gtest/gtest.h>

#include "output/replay/module_player.h"
#include "output/tests/player_fixture.h"
#include "render/spoolstream/writer.h"

namespace {

using namespace player_test;
namespace ss = zv::spoolstream;

class ReplayPlayer : public PlayerFixture {
 protected:
  std::vector<uint8_t> Stream(std::span<const uint8_t> raw) {
    ss::MemorySink sink;
    ss::SpoolStreamWriter w(&sink);
    w.Settings(ss::RecJobSettings, std::span<const uint8_t>(record_.data(), 7420));
    w.PassThrough(raw);
    w.Flush();
    return sink.bytes;
  }
  zv::replay::ReplayReport Play(zv::replay::ModulePlayer& player, const std::vector<uint8_t>& stream) {
    zv::replay::Input in;
    std::string error;
    EXPECT_TRUE(zv::replay::OpenInput(stream, &in, &error)) << error;
    zv::replay::ReplayOptions o;
    o.out = capture_.stream;
    o.resources = resources_;
    zv::replay::ReplayReport r = zv::replay::Replay(in, player, o);
    OutputStreamFlush(capture_.stream);
    return r;
  }
};

TEST_F(ReplayPlayer, StartsEachPlayerFromItsModule) {
  const std::string raw = "RAW!";
  for (const char* name : {"zvoutf", "zvoutm"}) {
    SCOPED_TRACE(name);
    capture_.bytes.clear();
    zv::replay::ModulePlayer player((Modules() / (std::string(name) + ".so")).string(),
                                    name[5] == 'm' ? zv::replay::PlayerKind::M : zv::replay::PlayerKind::F);
    const auto r = Play(player, Stream(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(raw.data()), 4)));
    EXPECT_TRUE(r.ok) << r.error << " " << player.error();
    // r.ok: the player started and its end of job succeeded; the
    // pass-through bytes reached the job's output stream.
    EXPECT_NE(capture_.bytes.find(raw), std::string::npos);
  }
}

TEST_F(ReplayPlayer, APlayerThatCannotStartIsNamed) {
  zv::replay::ModulePlayer missing((Modules() / "nosuchplayer.so").string(), zv::replay::PlayerKind::F);
  auto r = Play(missing, Stream({}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedOffset, 0u);
  EXPECT_NE(missing.error().find("cannot load"), std::string::npos);
  // A job record the player refuses (resolution 0).
  Ed().U16(jsr::kResolutionX, 0);
  zv::replay::ModulePlayer f((Modules() / "zvoutf.so").string(), zv::replay::PlayerKind::F);
  r = Play(f, Stream({}));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(f.error().find("job start failed"), std::string::npos);
}

}  // namespace
