// Fuzz target for the status utility's information block as its interface
// library hands it over: arbitrary bytes, with each text pointer made to point
// somewhere in or around the block (the input chooses the offset), given to
// the launcher through its seam. Invariants: nothing reads outside the block
// (the sanitizers see it); a block with a pointer outside it or a text that
// does not end inside it counts as no utility; the parameter file is written
// into the fuzz root's temporary folder and removed again; the command line
// built from the block's texts splits back into the same arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reader.h"
#include "platform/base/files.h"
#include "platform/sync/process.h"
#include "ui/ddi/ostrel.h"

namespace {

using fuzz_check::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::Reader in{data, size};
    const uint8_t mode = in.get<uint8_t>();
    const int kind = (mode & 1) ? 4 : 3;
    const size_t blockSize = 76 + in.get<uint16_t>() % 1024;
    std::vector<BYTE> block(blockSize);
    for (auto& b : block) b = in.get<uint8_t>();
    // Each pointer field: null, or the block's address plus an offset that
    // may lie past its end.
    const size_t fields[] = {UIProc::COstrel::kProgramDialog, UIProc::COstrel::kProgramFunctions,
                             UIProc::COstrel::kProgramJob, UIProc::COstrel::kBidiLibrary, UIProc::COstrel::kFolder};
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.data());
    for (size_t field : fields) {
        const uint16_t offset = in.get<uint16_t>();
        const uint64_t pointer = offset == 0 ? 0 : uint64_t(base) + (offset % (blockSize + 64));
        std::memcpy(block.data() + field, &pointer, 8);
    }
    std::u16string document;
    const uint8_t length = in.get<uint8_t>();
    for (uint8_t i = 0; i < length; ++i) document += in.get<char16_t>();

    const std::u16string printer = u"Fuzz \"Printer\"\\";
    UIProc::COstrel launcher;
    launcher.Initialize(printer.c_str(), u"Driver", u"LPT1:", u"C:\\NoDriver\\NONE.INI");
    if (!launcher.AdoptInformation(std::move(block), kind)) {
        Require(!launcher.Available(), "a refused block is held");
        return 0;
    }
    std::string bidi;
    Require(launcher.GetBidiLibraryPath(bidi) == 1 || bidi.empty(), "a bidirectional path without a block");
    for (int request = -1; request <= 5; ++request) {
        std::u16string program;
        if (!launcher.GetProgramPath(request, program)) continue;
        Require(request >= 0 && request <= 4, "a program for a request outside 0-4");
        std::u16string file;
        if (request != 2 && launcher.WriteParameterFile(request, u"\\\\PC", u"user", document.c_str(), u"1",
                                                        u"20250101005959999+0100", file)) {
            DeleteFileW(file.c_str());
        }
        const std::vector<std::u16string> args = UIProc::COstrel::Arguments(request, printer, file);
        std::u16string line;
        if (!zv::BuildCommandLine(program, args, line)) {
            Require(program.find(u'"') != std::u16string::npos, "a program without a quote refused");
            continue;
        }
        const std::vector<std::u16string> back = zv::SplitCommandLine(line);
        Require(back.size() == args.size() + 1 && back[0] == program, "the program does not come back");
        for (size_t i = 0; i < args.size(); ++i) Require(back[i + 1] == args[i], "an argument does not come back");
    }
    return 0;
}
