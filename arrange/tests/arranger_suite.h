// The base of the arranger's in-process test suites: one test machine with
// the test UI library as the driver's UI module and one application
// started on it ("ZV Test Driver,ZV Test,me") for the whole suite; each
// case makes its own frame, document and view.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arrange/app/arranger_app.h"
#include "spool/tests/spool_fixture.h"

#ifndef ZV_TEST_UILIB
#error "ZV_TEST_UILIB names the test UI library"
#endif

namespace zv::arr::test {

struct ArrangerSuite : ::testing::Test {
  static void SetUpTestSuite() {
    machine = new spl::test::Machine;
    std::filesystem::copy_file(ZV_TEST_UILIB, machine->driverFolder / "uilib.so");
    std::ofstream(machine->driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    shared = new COrleskApp;
    started = shared->StartUp("ZV Test Driver,ZV Test,me") == COrleskApp::Start::Started;
  }
  static void TearDownTestSuite() {
    delete shared;
    delete machine;
    shared = nullptr;
    machine = nullptr;
  }
  static inline spl::test::Machine* machine = nullptr;
  static inline COrleskApp* shared = nullptr;
  static inline bool started = false;
};

}  // namespace zv::arr::test
