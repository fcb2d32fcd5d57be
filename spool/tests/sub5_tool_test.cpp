// The host tool's listings of the hook's files: a booklet job kept with
// keep-files, its control file through dump-control and a page file through
// dump-stream --page; damaged files give their offset and a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "platform/base/files.h"
#include "spool/entry_points.h"
#include "spool/store_values.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {


TEST(HostTool, DumpControlShowsTheBookletRecords) {
  Machine m;
  ASSERT_TRUE(StoreWriteDword(kDebugKey, "ZVCLUE", 2));
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  auto owner = FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) {
                                            e.U16(jsr::kLayoutFlags, jsr::kLayoutPageLayout);
                                            e.U16(jsr::kLayoutKind, 2);
                                          }))));
  for (int p = 1; p <= 5; ++p) PrintPage(job, p);
  SplEndDoc(job);
  const std::string control = zv::MapPath(std::string_view(owner->control.path)).string();
  const std::string page = zv::MapPath(std::string_view(owner->pageFileName)).string();
  SplClose(job);
  ToolRun r = Tool("dump-control '" + control + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("records:\n  1: page 5, page 4, page 3, blank\n  2: blank, page 2, page 1, blank\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("00000010  page                DSP"), std::string::npos) << r.out;
  // The last page's file.
  ToolRun s = Tool("dump-stream --page '" + page + "'");
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_NE(s.out.find("page head: page 5"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("000003c8  RecPageStart"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("1 pages, 3 records"), std::string::npos) << s.out;
  // A damaged control file: an unknown opcode after the first record.
  std::string bad = control + ".bad";
  {
    std::ofstream o(bad, std::ios::binary);
    o << "ZAVROPrintDriver" << '\xFF' << '\x09';
  }
  ToolRun b = Tool("dump-control '" + bad + "'");
  EXPECT_EQ(b.status, 2);
  EXPECT_NE(b.out.find("00000011  unknown opcode 9"), std::string::npos) << b.out;
}

}  // namespace
}  // namespace zv::spl::test
