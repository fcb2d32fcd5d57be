#include "engine/mono/packet_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/mono/page_sections.h"
#include "engine/mono/tests/host_record.h"

using namespace zvmono;
using zvmono_test::HostRecord;

namespace {

std::vector<uint32_t> dataCallLengths(const HostRecord& h) {
  std::vector<uint32_t> v;
  for (auto& c : h.calls)
    if (!c.announce) v.push_back(c.length);
  return v;
}

TEST(PacketWriter, SectionsAroundTheBlockSize) {
  struct Row {
    uint32_t dataBytes;
    std::vector<uint32_t> calls;
  };
  const Row rows[] = {
      {2044, {2048}},        // data and checksum in one call
      {2048, {2052}},        // flushed full by the copy; the last flush finds nothing
      {2049, {2048, 5}},     // one byte and the checksum follow
      {1, {5}},
      {4096, {2048, 2052}},
  };
  for (const Row& r : rows) {
    HostRecord h;
    CPacketWriter w(&HostRecord::callback, &h);
    std::vector<uint8_t> data(r.dataBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(w.beginSection(r.dataBytes + 4, 9), 0);
    EXPECT_EQ(w.writeBytes(data.data(), data.size()), 0);
    EXPECT_EQ(w.flushBlock(), 0);
    EXPECT_EQ(dataCallLengths(h), r.calls) << r.dataBytes;
    bool ok;
    auto s = h.sections(&ok);
    EXPECT_TRUE(ok) << r.dataBytes;
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], data);
    EXPECT_EQ(h.calls[0].id, 9);
  }
}

TEST(PacketWriter, PageHeaderAndClearAllBytes) {
  HostRecord h;
  CPacketWriter w(&HostRecord::callback, &h);
  EXPECT_EQ(sendPageHeader(w, 3, 4960), 0);
  EXPECT_EQ(sendClearAll(w, 3), 0);
  ASSERT_EQ(h.calls.size(), 4u);
  EXPECT_EQ(h.calls[0].length, 8u);
  EXPECT_EQ(h.calls[1].bytes, (std::vector<uint8_t>{0xF0, 0x00, 0x13, 0x60, 0x00, 0x00, 0x01, 0x63}));
  EXPECT_EQ(h.calls[3].bytes, (std::vector<uint8_t>{0xAE, 0, 0, 0, 0, 0, 0, 0xAE}));
  EXPECT_EQ(h.calls[1].id, 3);
}

TEST(PacketWriter, ReleasesAndRasterEndMarks) {
  HostRecord h;
  CPacketWriter w(&HostRecord::callback, &h);
  const uint16_t ids[] = {7, 0x0102};
  EXPECT_EQ(sendReleases(w, 4, ids, 2), 0);
  EXPECT_EQ(sendReleases(w, 4, ids, 0), 0);  // nothing at all
  EXPECT_EQ(sendRasterEndMarks(w, 4), 0);
  ASSERT_EQ(h.calls.size(), 4u);
  EXPECT_EQ(h.calls[0].length, 12u);
  EXPECT_EQ(h.calls[1].bytes,
            (std::vector<uint8_t>{0xAA, 0, 0, 7, 0xAA, 0, 1, 2, 0, 0, 0x01, 0x5E}));
  EXPECT_EQ(h.calls[3].bytes, (std::vector<uint8_t>{0xA8, 0, 0, 0, 0xA9, 0, 0, 0, 0, 0, 0x01, 0x51}));
}

TEST(PacketWriter, FailedAnnounceStillDeliversTheBytes) {
  HostRecord h;
  h.failCalls = {0};
  CPacketWriter w(&HostRecord::callback, &h);
  EXPECT_EQ(sendPageHeader(w, 0, 99), kStatusHostFailed);
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[1].length, 8u);
}

TEST(PacketWriter, FailedFlushStopsTheCopy) {
  HostRecord h;
  h.failCalls = {1};
  CPacketWriter w(&HostRecord::callback, &h);
  std::vector<uint8_t> data(5000, 1);
  w.beginSection(5004, 0);
  EXPECT_EQ(w.writeBytes(data.data(), data.size()), kStatusHostFailed);
  EXPECT_EQ(h.calls.size(), 2u);  // the copy stopped at the failing block
  EXPECT_EQ(w.putByte(1), 0);     // the block was emptied: room again
}

// A section announced with no data bytes still gets its checksum, so the
// host is never left waiting for four bytes.
TEST(PacketWriter, EmptySectionGetsItsChecksum) {
  HostRecord h;
  CPacketWriter w(&HostRecord::callback, &h);
  w.beginSection(4, 2);
  EXPECT_EQ(w.flushBlock(), 0);
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[1].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(w.flushBlock(), 0);  // nothing more
  EXPECT_EQ(h.calls.size(), 2u);
}

}  // namespace

namespace {

// The word-wise byte sum equals the plain one for every length and alignment,
// including runs long enough to empty its lanes several times.
TEST(PacketWriter, ByteSumMatchesAPlainSum) {
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - (i * 13) % 7);
  for (size_t off : {0u, 1u, 3u, 7u})
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 2048u, 4993u}) {
      uint32_t plain = 0;
      for (size_t i = 0; i < n; ++i) plain += data[off + i];
      ASSERT_EQ(byteSum(data.data() + off, n), plain) << off << " " << n;
    }
}

}  // namespace
