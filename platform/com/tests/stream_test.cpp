// IStream over global memory, checked step by step against a plain byte
// string that models the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace {

LARGE_INTEGER Li(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}
ULARGE_INTEGER Uli(ULONGLONG v) {
  ULARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

std::string Contents(IStream* s) {
  HGLOBAL h = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  auto* p = static_cast<const char*>(GlobalLock(h));
  std::string out(p, p + st.cbSize.QuadPart);
  GlobalUnlock(h);
  return out;
}

enum class Op { Write, Read, Seek, SetSize };
struct Step {
  Op op;
  std::string data;        // Write: bytes; Read: expected bytes
  LONGLONG arg = 0;        // Read: count; Seek: move; SetSize: size
  DWORD origin = 0;        // Seek
  HRESULT hr = S_OK;
  ULONGLONG position = 0;  // position after the step
};

}  // namespace

TEST(HGlobalStream, ReadWriteSeekTable) {
  using std::string;
  const Step steps[] = {
      {Op::Write, "hello", 0, 0, S_OK, 5},
      {Op::Seek, "", 1, STREAM_SEEK_SET, S_OK, 1},
      {Op::Read, "ell", 3, 0, S_OK, 4},
      {Op::Seek, "", -2, STREAM_SEEK_END, S_OK, 3},
      {Op::Read, "lo", 10, 0, S_OK, 5},                       // short read at the end is S_OK
      {Op::Read, "", 4, 0, S_OK, 5},                          // nothing left
      {Op::Seek, "", -6, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 5},  // before the start: position kept
      {Op::Seek, "", 0, 7, STG_E_INVALIDFUNCTION, 5},         // unknown origin
      {Op::Seek, "", 3, STREAM_SEEK_END, S_OK, 8},            // past the end is allowed
      {Op::Read, "", 1, 0, S_OK, 8},
      {Op::Write, "!", 0, 0, S_OK, 9},                        // the gap reads as zeros
      {Op::Seek, "", 0, STREAM_SEEK_SET, S_OK, 0},
      {Op::Read, string("hello\0\0\0!", 9), 100, 0, S_OK, 9},
      {Op::SetSize, "", 4, 0, S_OK, 9},                       // shrink: position kept
      {Op::Read, "", 1, 0, S_OK, 9},
      {Op::Seek, "", 0, STREAM_SEEK_SET, S_OK, 0},
      {Op::Write, "J", 0, 0, S_OK, 1},
      {Op::Read, "ell", 9, 0, S_OK, 4},
      {Op::SetSize, "", 6, 0, S_OK, 4},                       // grow: zeros
      {Op::Read, string("\0\0", 2), 9, 0, S_OK, 6},
      {Op::Seek, "", 0x100000000LL, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 6},  // 32-bit positions
      {Op::SetSize, "", 0x100000000LL, 0, STG_E_MEDIUMFULL, 6},
  };
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  std::string model;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& st = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (st.op) {
      case Op::Write: {
        ULONG written = 99;
        EXPECT_EQ(s->Write(st.data.data(), static_cast<ULONG>(st.data.size()), &written), st.hr);
        EXPECT_EQ(written, st.data.size());
        break;
      }
      case Op::Read: {
        std::vector<char> buf(static_cast<size_t>(st.arg) + 1, 'x');
        ULONG got = 99;
        EXPECT_EQ(s->Read(buf.data(), static_cast<ULONG>(st.arg), &got), st.hr);
        EXPECT_EQ(std::string(buf.data(), got), st.data);
        break;
      }
      case Op::Seek: {
        ULARGE_INTEGER pos = Uli(12345);
        EXPECT_EQ(s->Seek(Li(st.arg), st.origin, &pos), st.hr);
        if (st.hr == S_OK) {
          EXPECT_EQ(pos.QuadPart, st.position);
        }
        break;
      }
      case Op::SetSize:
        EXPECT_EQ(s->SetSize(Uli(static_cast<ULONGLONG>(st.arg))), st.hr);
        break;
    }
    ULARGE_INTEGER now;
    ASSERT_EQ(s->Seek(Li(0), STREAM_SEEK_CUR, &now), S_OK);
    EXPECT_EQ(now.QuadPart, st.position);
  }
  EXPECT_EQ(Contents(s), std::string("Jell\0\0", 6));
  // Null buffers.
  ULONG n = 7;
  EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
  STATSTG stat;
  EXPECT_EQ(s->Stat(&stat, 5), STG_E_INVALIDFLAG);
  EXPECT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 6u);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(s->Release(), 0u);  // frees the block (ASan reports a leak otherwise)
}

TEST(HGlobalStream, OverAnExistingBlockClonesAndOwnership) {
  // The block of a caller: its size is the stream's size.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 5);
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), "<a/>\n", 5);
  GlobalUnlock(h);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  char buf[16] = {};
  ULONG got = 0;
  EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "<a/>\n");
  // A clone shares the bytes and starts at the same position, then moves alone.
  IStream* c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  ULARGE_INTEGER pos;
  EXPECT_EQ(c->Seek(Li(0), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5u);
  EXPECT_EQ(c->Write("<b/>", 4, nullptr), S_OK);
  EXPECT_EQ(s->Seek(Li(0), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5u);
  EXPECT_EQ(Contents(s), "<a/>\n<b/>");
  // CopyTo from the start into a new stream.
  IStream* d = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &d), S_OK);
  EXPECT_EQ(s->Seek(Li(0), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER r, w;
  EXPECT_EQ(s->CopyTo(d, Uli(7), &r, &w), S_OK);
  EXPECT_EQ(r.QuadPart, 7u);
  EXPECT_EQ(w.QuadPart, 7u);
  EXPECT_EQ(Contents(d), "<a/>\n<b");
  EXPECT_EQ(d->Release(), 0u);
  // A stream answers ISequentialStream and IUnknown, not IClassFactory.
  ISequentialStream* seq = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)), S_OK);
  seq->Release();
  void* p;
  EXPECT_EQ(s->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  // Not deleted on release: the block (grown, maybe moved) stays the caller's.
  HGLOBAL now = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(c, &now), S_OK);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalSize(now), 9u);
  EXPECT_EQ(std::memcmp(GlobalLock(now), "<a/>\n<b/>", 9), 0);
  GlobalUnlock(now);
  EXPECT_EQ(GlobalFree(now), nullptr);

  // Owned by the stream: freed with the last clone.
  HGLOBAL owned = GlobalAlloc(GHND, 3);
  ASSERT_EQ(CreateStreamOnHGlobal(owned, TRUE, &s), S_OK);
  ASSERT_EQ(s->Clone(&c), S_OK);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(c->Write("xyz", 3, nullptr), S_OK);
  EXPECT_EQ(c->Release(), 0u);

  // Bad arguments.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &now), E_INVALIDARG);
}
