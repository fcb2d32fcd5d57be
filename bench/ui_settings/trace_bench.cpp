// Trace lines of the UI library: with tracing off a call looks whether the
// settings store changed since the switch was last read (a file status call);
// with tracing on it also appends a line to trace.log. Yardsticks: one file
// status call of the store, reading the whole store file (the floor of any
// store read), a point query of the same value in an SQLite database, and an
// stdio append of the same formatted line.
//   build/bench/bench/ui_settings/zvbench_trace
// The store and the trace log live under ZV_ROOT; without it the benchmark
// makes a root folder of its own under the temporary folder and removes it
// afterwards.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/sync/sync.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

namespace {

void SetTraceMode(LONG mode) {
    DDI::CIFAUDF s;
    HKEY key = nullptr;
    if (s.CreateStoreKey(DDI::kSettingsBase, &key)) ZVAUDFCloseKey(key);
    s.SetTraceMode(mode);
}

std::filesystem::path AppDataFile(const char* tail) {
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE);
    return zv::MapPath(std::string_view(std::string(folder) + tail));
}

void BM_TraceLineTracingOff(benchmark::State& state) {
    SetTraceMode(0);
    for (auto _ : state) WriteTraceLog("CConvPageDev::GetDEVMODE START", nullptr, 1, 0);
}
BENCHMARK(BM_TraceLineTracingOff);

void BM_TraceLineTracingOn(benchmark::State& state) {
    SetTraceMode(1);
    std::filesystem::remove(AppDataFile("\\ZAVRO\\PRINTER\\trace.log"));
    for (auto _ : state) WriteTraceLog("CConvPageDev::GetDEVMODE START", nullptr, 1, 0);
    SetTraceMode(0);
}
BENCHMARK(BM_TraceLineTracingOn);

// The goal with tracing off: one file status call of the store file.
void BM_StatStoreFile(benchmark::State& state) {
    SetTraceMode(0);
    const std::filesystem::path store = AppDataFile(zv::audf::kStoreTail);
    for (auto _ : state) {
        struct stat st {};
        benchmark::DoNotOptimize(::stat(store.c_str(), &st));
    }
}
BENCHMARK(BM_StatStoreFile);

// Open, read and close the store file that holds the switch.
void BM_ReadStoreFile(benchmark::State& state) {
    SetTraceMode(0);
    const std::filesystem::path store = AppDataFile(zv::audf::kStoreTail);
    for (auto _ : state) {
        auto bytes = zv::ReadWholeFile(store);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadStoreFile);

// The same value as a point query in SQLite, connection opened per call as
// the store is.
void BM_SqlitePointQuery(benchmark::State& state) {
    const std::string db = (std::filesystem::temp_directory_path() / "zvbench_trace.sqlite").string();
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_exec(h,
                 "CREATE TABLE IF NOT EXISTS v(k TEXT, n TEXT, d TEXT, PRIMARY KEY(k, n));"
                 "INSERT OR REPLACE INTO v VALUES('SOFTWARE\\ZAVRO\\PRINTER', 'TraceMode', '0');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
    for (auto _ : state) {
        sqlite3* c = nullptr;
        sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, "SELECT d FROM v WHERE k = ?1 AND n = ?2", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "SOFTWARE\\ZAVRO\\PRINTER", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "TraceMode", -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(c);
    }
}
BENCHMARK(BM_SqlitePointQuery);

// Appending the same formatted line with stdio, file opened per line.
void BM_StdioAppendLine(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "zvbench_trace.log").string();
    std::remove(path.c_str());
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "ab");
        std::fprintf(f, "%-40s ,%02d::%02d::%02d.%03d,%04d,%04d\r\n", "CConvPageDev::GetDEVMODE START", 9, 41, 7,
                     123, 4711, 4712);
        std::fclose(f);
    }
}
BENCHMARK(BM_StdioAppendLine);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path own;
    const char* root = std::getenv("ZV_ROOT");
    if (!root || !*root) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvbench_trace.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("zvbench_trace: root folder");
            return 1;
        }
        own = tmpl;
        setenv("ZV_ROOT", tmpl.c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!own.empty()) std::filesystem::remove_all(own, ec);
    return 0;
}
