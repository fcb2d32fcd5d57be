// One conversion of a caller's DEVMODE as DrvConvertDevMode (CDM_CONVERT)
// does it, where every call opens a UI core and converts in and out:
//  - the XML UI core loaded from the sample model each time;
//  - the data manager on an installed sample printer (UI core 2 from its
//    cache), when the root holds one (run "zvhost install" first);
// side by side with CUPS on a PPD made from the same model (one option per
// UI function with its items as choices, one constraint per prohibition of
// an item): ppdOpenFile, ppdMarkDefaults, cupsMarkOptions, ppdConflicts.
//   ZV_ROOT=/tmp/zvbench build/bench/bench/ui_convert/zvbench_convert
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/ifilepath.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/settings/convpagedev.h"

namespace {

class ModelPath : public UICore::IFilePath {
public:
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        if (kind != UICore::kFileKindConfiguration || buffer == nullptr) return 0;
        std::u16string p(u"" ZV_SAMPLE_MODEL);
        if (p.size() + 1 > static_cast<size_t>(capacity)) return 0;
        std::copy(p.begin(), p.end(), buffer);
        buffer[p.size()] = 0;
        return 1;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }
};

bool ConvertXml(const BYTE* in, const BYTE* stored, BYTE* out) {
    ModelPath path;
    UICore::CUICore core;
    if (!core.Initialize(&path, nullptr, nullptr, nullptr)) return false;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    ConvPageDevSource s;
    s.callType = 25;
    s.storedDevmode = stored;
    if (!conv.Initialize(nullptr, in, s, &log, 1, nullptr)) return false;
    if (!conv.SetDEVMODEtoUICore(in, &core)) return false;
    return conv.GetDEVMODE(out, &core, 0) != 0;
}

std::vector<BYTE> DefaultDevmode() {
    std::vector<BYTE> d(DriverDevmode::kSize, 0);
    ModelPath path;
    UICore::CUICore core;
    core.Initialize(&path, nullptr, nullptr, nullptr);
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    ConvPageDevSource s;
    s.callType = 26;
    conv.Initialize(nullptr, nullptr, s, &log, 1, nullptr);
    conv.SetDEVMODEtoUICore(nullptr, &core);
    conv.GetDEVMODE(d.data(), &core, 1);
    return d;
}

// The PPD of the sample model, and the option settings of its defaults.
struct Ppd {
    std::string file;
    std::vector<std::pair<std::string, std::string>> settings;
};

Ppd MakePpd() {
    Ppd out;
    pugi::xml_document doc;
    doc.load_file(ZV_SAMPLE_MODEL);
    std::string text =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVP4500.PPD\"\n*Manufacturer: \"ZAVRO\"\n"
        "*Product: \"(ZV-P4500)\"\n*ModelName: \"ZV-P4500\"\n*ShortNickName: \"ZV-P4500\"\n"
        "*NickName: \"ZV-P4500\"\n*PSVersion: \"(3010.000) 0\"\n*ColorDevice: True\n";
    std::string constraints;
    for (pugi::xpath_node fx : doc.select_nodes("//g/F[E]")) {
        pugi::xml_node f = fx.node();
        const std::string fid = f.attribute("a").value();
        std::string def;
        std::string choices;
        for (pugi::xml_node e : f.children("E")) {
            const std::string iid = e.attribute("a").value();
            if (def.empty() || std::string(e.attribute("A").value()) == "l") def = iid;
            choices += "*F" + fid + " I" + iid + "/I" + iid + ": \"\"\n";
            for (pugi::xpath_node c : e.select_nodes(".//H//E[@b] | .//D//E[@b]"))
                constraints += "*UIConstraints: *F" + fid + " I" + iid + " *F" +
                               std::string(c.node().attribute("b").value()) + " I" +
                               std::string(c.node().attribute("a").value()) + "\n";
        }
        text += "*OpenUI *F" + fid + "/F" + fid + ": PickOne\n*DefaultF" + fid + ": I" + def + "\n" + choices +
                "*CloseUI: *F" + fid + "\n";
        out.settings.emplace_back("F" + fid, "I" + def);
    }
    text += constraints;
    out.file = (std::filesystem::temp_directory_path() / "zvbench_convert.ppd").string();
    std::ofstream(out.file) << text;
    return out;
}

void BM_ConvertXmlCore(benchmark::State& state) {
    const auto in = DefaultDevmode();
    std::vector<BYTE> out(DriverDevmode::kSize);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertXml(in.data(), in.data(), out.data()));
}
BENCHMARK(BM_ConvertXmlCore)->Unit(benchmark::kMillisecond);

void BM_ConvertInstalledPrinter(benchmark::State& state) {
    std::u16string name = u"ZV-P4500";
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) {
        state.SkipWithError("no sample printer in the root (run zvhost install)");
        return;
    }
    const auto in = DefaultDevmode();
    std::vector<BYTE> out(DriverDevmode::kSize);
    for (auto _ : state) {
        UIProc::CDataMgr m;
        if (m.Initialize(h, reinterpret_cast<const DEVMODEW*>(in.data()), 25, 0))
            benchmark::DoNotOptimize(m.DevmodeConverter().GetDEVMODE(out.data(), m.Core(), 0));
    }
    ClosePrinter(h);
}
BENCHMARK(BM_ConvertInstalledPrinter)->Unit(benchmark::kMillisecond);

void BM_CupsMarkOptions(benchmark::State& state) {
    static const Ppd ppd = MakePpd();
    cups_option_t* options = nullptr;
    int count = 0;
    for (auto& s : ppd.settings) count = cupsAddOption(s.first.c_str(), s.second.c_str(), count, &options);
    for (auto _ : state) {
        ppd_file_t* file = ppdOpenFile(ppd.file.c_str());
        if (file == nullptr) {
            state.SkipWithError("the PPD does not open");
            break;
        }
        ppdMarkDefaults(file);
        cupsMarkOptions(file, count, options);
        benchmark::DoNotOptimize(ppdConflicts(file));
        ppdClose(file);
    }
    cupsFreeOptions(count, options);
}
BENCHMARK(BM_CupsMarkOptions)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two conversions to CUPS after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto cups = times_.find("BM_CupsMarkOptions");
        if (cups == times_.end() || cups->second <= 0) return;
        for (const char* n : {"BM_ConvertXmlCore", "BM_ConvertInstalledPrinter"}) {
            auto it = times_.find(n);
            if (it != times_.end()) std::printf("ratio %s / CUPS: %.1f\n", n, it->second / cups->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An installed machine has its settings store; without one every read
    // of the trace switch waits for it.
    DDI::CIFAUDF().ProbeStore();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
