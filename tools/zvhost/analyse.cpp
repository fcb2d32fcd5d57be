// zvhost analyse: runs the print-data analyser on a file as the spooler hook
// runs it after a form registration (Init, AnalyzeFile without a window,
// Terminate) and prints the result; --items lists every item with its
// mnemonic, its parameters and the handler row that took it. A form file is
// analysed as a copy (the run may store page images in it) unless
// --in-place is given. --png DIR writes every page image the run stores as
// a PNG (decoded as the page viewer decodes it); --bmp also writes the
// stored image as it is (its head names the compression of its data).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/rgb_png.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/files.h"
#include "ui/analyser/tests/figures.h"
#include "ui/analyser/viewer.h"

// Runs print data through the analyser and prints what came of it, either from a file given by the
// user or from data made here first. The path for a figure list goes from text to print data and,
// on request, through the engine host as a child process. The readback path plays a recording
// through child runs of this same program, cuts the new bytes out of the port's file and hands
// them to Analyse, so both commands share its page drawing. Errors leave through Fail, and the
// code after such a call relies on it not returning. Child processes receive environ unchanged.
extern char** environ;

namespace zvhost {
namespace {

// An item with its control and non-ASCII bytes as \xNN.
std::string Shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The backslash is escaped as well, so a printed \x can only come from an escape: the byte
    // 0x1B prints as \x1B and a backslash as \x5C.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Four characters and the terminator fit in 8 bytes. The loop variable is unsigned, so a
      // byte such as 0xE4 formats as E4 and is not widened to a negative int.
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

// The form flag outranks the kind, so a form file is named as such whatever inputKind says. Kinds
// outside 1 to 3 share the last text.
const char* KindName(int kind, bool form) {
  if (form) return "form file";
  switch (kind) {
    case 1: return "print data";
    case 2: return "text lines";
    case 3: return "analyser log";
    default: return "not recognised";
  }
}

// Returns 0 or leaves through Fail. VkxReadback calls it too, with an argument list built in code,
// so a change to the option syntax has to keep that call working.
int Analyse(const std::vector<std::string>& args) {
  bool items = false, inPlace = false, bmp = false;
  std::string pngDir;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--items")
      items = true;
    else if (a == "--in-place")
      inPlace = true;
    else if (a == "--bmp")
      bmp = true;
    else if (a == "--png") {
      // The bound is tested before ++i consumes the next argument. The folder name is taken as it
      // stands, even when it begins with dashes.
      if (i + 1 == args.size()) Fail(1, "analyse: --png needs a folder (see zvhost analyse --help)");
      pngDir = args[++i];
    }
    else if (a.rfind("--", 0) == 0)
      Fail(1, "analyse: unknown option '" + a + "' (see zvhost analyse --help)");
    else
      files.push_back(a);
  }
  if (files.size() != 1) Fail(1, "analyse: give one FILE (see zvhost analyse --help)");
  if (bmp && pngDir.empty()) Fail(1, "analyse: --bmp goes with --png DIR (see zvhost analyse --help)");
  std::error_code dirError;
  // The comma operator drops the result of create_directories, which is false for a folder that
  // exists already. The is_directory test alone decides, so an existing folder passes and a plain
  // file in its place fails.
  if (!pngDir.empty() && (fs::create_directories(pngDir, dirError), !fs::is_directory(pngDir, dirError)))
    Fail(2, "analyse: cannot make the folder " + pngDir);
  // The absolute path is used for the work, while messages keep files[0], the name as the user
  // typed it.
  const fs::path input = fs::absolute(files[0]);
  std::error_code ec;
  if (fs::is_directory(input, ec)) Fail(2, "analyse: " + files[0] + " is a folder, not a file");
  if (!fs::is_regular_file(input, ec)) Fail(2, "analyse: no such file: " + files[0]);

  std::u16string ext;
  // The file name alone decides whether a copy is made. The "form file" in the summary comes from
  // the analyser's own formFile instead, so the two answers are independent of each other.
  const bool formFile = zv::analyser::LowerExtension(ToU16(input.string()), ext) && ext == u".zfp";
  fs::path work;
  fs::path target = input;
  if (formFile && !inPlace) {
    // The process id keeps two runs at the same time out of each other's folder. A folder left
    // behind under the same id is reused, which is why the copy below may overwrite.
    work = fs::temp_directory_path() / ("zvhost-analyse-" + std::to_string(::getpid()));
    fs::create_directories(work, ec);
    target = work / input.filename();
    // ec still holds the result of create_directories here. If that failed, the short circuit
    // skips the copy and the same message covers both cases.
    if (ec || !fs::copy_file(input, target, fs::copy_options::overwrite_existing, ec))
      Fail(3, "analyse: cannot copy the form file to " + work.string());
  }

  // These results live outside the block below because the analyser is gone at its end, and the
  // clean-up and the error messages come after that.
  int result = 0, kind = 0;
  bool form = false;
  size_t count = 0;
  uint32_t pages = 0;
  std::string pageFailure;
  {
    zv::analyser::CPrintDataAnalyzer a;
    a.Init();
    a.itemObserver = [&](const zv::analyser::ItemTrace& t) {
      // Counted before the items test, so the summary has its item count without --items too.
      ++count;
      if (!items) return;
      std::string line = Shown(t.item);
      if (t.command) line += "  mnemonic=" + Shown(t.mnemonic);
      if (!t.params.empty()) {
        line += "  params=";
        // The comma goes in front of each value but the first: 3, 0 and 12 print as params=3,0,12.
        for (size_t i = 0; i < t.params.size(); ++i) line += (i ? "," : "") + std::to_string(t.params[i]);
      }
      line += t.row ? "  row=" + std::to_string(t.row) : "  row=-";
      std::printf("%s\n", line.c_str());
    };
    int stored = 0;
    // Without --png the sink stays unset, and no page is decoded or written here.
    if (!pngDir.empty())
      a.pageImageSink = [&](const zv::analyser::PageImage& image, const std::u16string&) {
        // Counted before any work on the page, so names start at page1 and a page that fails keeps
        // its number: if page 2 does not decode, the next one is still page3.
        ++stored;
        const std::string base = (fs::path(pngDir) / ("page" + std::to_string(stored))).string();
        if (bmp) {
          std::FILE* f = std::fopen((base + ".bmp").c_str(), "wb");
          // Head and data are two separate buffers, and written one after the other they make the
          // stored image. A failed open enters the same branch, since the test stops at !f, and
          // the fclose below is guarded for that case.
          if (!f || std::fwrite(image.head.data(), 1, image.head.size(), f) != image.head.size() ||
              std::fwrite(image.data, 1, image.size, f) != image.size)
            pageFailure = "cannot write " + base + ".bmp";
          if (f) std::fclose(f);
        }
        // The decoder takes one contiguous buffer, so head and data are joined in a copy first.
        std::vector<uint8_t> whole(image.head);
        whole.insert(whole.end(), image.data, image.data + image.size);
        zv::analyser::Bytes picture, rgb;
        int32_t w = 0, h = 0;
        if (!zv::analyser::DecodePageImage(whole.data(), whole.size(), picture) ||
            !zv::analyser::PictureRgb(picture, w, h, rgb)) {
          // Only noted, not raised: this callback runs inside AnalyzeFile, and leaving from here
          // would skip Terminate and the removal of the work folder. Later pages are still tried,
          // and the last message noted is the one reported.
          pageFailure = "page " + std::to_string(stored) + " does not decode";
          return;
        }
        try {
          // The row length is w * 3 bytes, three per pixel without padding, worked out in 64 bits
          // so that a large width cannot overflow an int.
          WriteRgbPng(base + ".png", w, h, rgb.data(), int64_t{w} * 3);
        } catch (const Failure& f) {
          // WriteRgbPng reports by throwing Failure. It is caught here so that it does not travel
          // through the analyser, and it is raised again as exit status 4 after the clean-up.
          pageFailure = f.text;
          return;
        }
        // Byte 30 is the compression field of a bitmap file's head. The value 10 there prints as
        // grey and others as colour; the picture itself was already decoded above.
        std::printf("page %d: %dx%d %s -> %s.png\n", stored, w, h,
                    zv::le::get32(image.head.data(), 30) == 10 ? "grey" : "colour", base.c_str());
      };
    const std::u16string path = ToU16(target.string());
    // The path string is a named local because the call gets a bare pointer into it.
    result = a.AnalyzeFile(nullptr, reinterpret_cast<const WCHAR*>(path.c_str()), 1);
    kind = a.inputKind;
    form = a.formFile != 0;
    // Read before Terminate, like the two values above. pageNumber is one ahead of the pages
    // ended: a value of 4 gives 3.
    pages = a.pageNumber - 1;
    a.Terminate();
  }
  // Removed before the Fail calls below, so a failed analysis leaves no copy behind. work is empty
  // when the input itself was analysed, and then nothing is deleted.
  if (!work.empty()) fs::remove_all(work, ec);
  // Tested before the analyser's result, so a page that could not be drawn gives exit status 4
  // even when AnalyzeFile also returned 0.
  if (!pageFailure.empty()) Fail(4, "analyse: " + pageFailure);
  if (!result) Fail(2, "analyse: " + files[0] + ": not analysed (not a known input, or unreadable)");
  std::printf("%s: %s, %zu items, %u pages ended\n", files[0].c_str(), KindName(kind, form), count, pages);
  return 0;
}

// Runs a program with its output into `log`; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const fs::path& log) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open: descriptor 2 becomes a duplicate of 1 as it is at that moment, so both
  // outputs share the log file and its write position. The other way round, errors would go to
  // this program's own output.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> argv;
  // posix_spawn wants char* though it does not change the strings. The pointers lead into args,
  // which outlives the call; the null pointer added below ends the list.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // argv[0] is used as a path without a search through PATH, so args must not be empty and must
  // start with the program's full path. The error comes back as the return value, not through
  // errno.
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status and counts as -1, as does one that could not be
  // started. Callers therefore need only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// zvhost vkx-figures: a figure list as VKX/Page print data, and with
// --immd the same list as an engine host script run through zvrastk into
// assembled page pictures.
int VkxFigures(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string immd;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--immd") {
      if (i + 1 == args.size()) Fail(1, "vkx-figures: --immd needs a folder (see zvhost vkx-figures --help)");
      immd = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      Fail(1, "vkx-figures: unknown option '" + args[i] + "' (see zvhost vkx-figures --help)");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) Fail(1, "vkx-figures: give LIST and OUT.prn (see zvhost vkx-figures --help)");
  // The size limit passed is 4 MiB (4 << 20 = 4,194,304 bytes).
  const std::vector<uint8_t> listBytes = ReadInputFile(files[0], uint64_t(4) << 20);
  const std::string list(listBytes.begin(), listBytes.end());
  zv::analyser::figures::Output out;
  std::string error;
  if (!zv::analyser::figures::Write(list, &out, &error)) Fail(3, "vkx-figures: " + files[0] + ": " + error);
  {
    std::ofstream prn(files[1], std::ios::binary | std::ios::trunc);
    prn << out.vkx;
    // Flushing first brings out errors of buffered writes, such as a full disk. A stream that
    // failed to open is already in its failed state and is caught by the same test.
    if (!prn.flush()) Fail(2, "vkx-figures: cannot write " + files[1]);
  }
  std::printf("%s: %d page%s of %dx%d dots (device pixel 0,0 at %d,%d of the analysed page) -> %s\n",
              files[0].c_str(), out.pages, out.pages == 1 ? "" : "s", out.width, out.height, out.originX, out.originY,
              files[1].c_str());
  if (immd.empty()) return 0;
  std::error_code ec;
  fs::create_directories(immd, ec);
  if (!fs::is_directory(immd, ec)) Fail(2, "vkx-figures: cannot make the folder " + immd);
  const fs::path script = fs::path(immd) / "figures.immd";
  {
    std::ofstream s(script, std::ios::binary | std::ios::trunc);
    s << out.script;
    if (!s.flush()) Fail(2, "vkx-figures: cannot write " + script.string());
  }
  // The pictures the script names (pattern tiles) beside it.
  for (const auto& [name, bytes] : out.files) {
    std::ofstream f(fs::path(immd) / name, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f.flush()) Fail(2, "vkx-figures: cannot write " + (fs::path(immd) / name).string());
  }
  const fs::path log = fs::path(immd) / "enginehost.txt";
  // The script and its pictures must be on disk before this point. The engine host draws into the
  // same folder, where the loop below looks for the pages.
  const int rc = RunProgram({ZV_ENGINEHOST_PROGRAM, "--engine", std::string(ZV_DEFAULT_MODULES_DIR) + "/zvrastk.so",
                             "--script", script.string(), "--out", immd, "--page"},
                            log);
  if (rc != 0) Fail(4, "vkx-figures: the engine host failed (exit " + std::to_string(rc) + ", see " + log.string() + ")");
  for (int i = 1; i <= out.pages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", i);
    // Exit status 0 is not taken as proof: each expected page is looked for by name, page-001.png
    // for the first.
    if (!fs::exists(fs::path(immd) / name)) Fail(4, "vkx-figures: zvrastk gave no " + std::string(name));
    std::printf("page %d: %dx%d -> %s\n", i, out.width + 1, out.height + 1, (fs::path(immd) / name).string().c_str());
  }
  return 0;
}

// zvhost vkx-readback PRINTER FILE DIR: a recorded document played through
// zvoutm to the printer's file port, the port's new bytes (VKX/Page data of
// the output module's page-language form) kept as DIR/capture.prn and drawn
// by the analyser into DIR/pageN.png, and the replay host's preview of the
// same recording in DIR/preview/pageNNN.png to look at beside them.
int VkxReadback(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (!a.empty() && a[0] == '-') Fail(1, "vkx-readback: unknown option '" + a + "' (see zvhost vkx-readback --help)");
  if (args.size() != 3) Fail(1, "vkx-readback: give PRINTER, FILE and DIR (see zvhost vkx-readback --help)");
  const std::string& printer = args[0];
  const fs::path file = fs::absolute(args[1]), dir = fs::absolute(args[2]);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) Fail(2, "vkx-readback: no such file: " + args[1]);
  std::u16string port;
  std::string ini;
  {
    // The Printer object lives only in this block, so it is gone before the child runs below use
    // the same printer.
    Printer pr(ToU16(printer));
    ini = ToUtf8(DataFileOf(pr.get()));
    DWORD err = 0;
    const std::vector<uint8_t> info =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(pr.get(), 2, b, cb, n); }, err);
    if (err) Fail(3, "vkx-readback: printer '" + printer + "': " + Win32Text(err));
    // The structure's strings lie inside the info buffer, so the port name is copied out before
    // that buffer goes.
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (p2->pPortName) port = p2->pPortName;
  }
  // The printer must print through zvoutm's engine with the page-language form.
  char engine[MAX_PATH] = {}, form[16] = {};
  // A missing file, section or key yields the empty default, which fails the comparison below and
  // shows up as an empty name in the message. The comparison is exact, including case.
  GetPrivateProfileStringA("User Mode Printer Driver Information", "IMMDModule", "", engine, sizeof engine, ini.c_str());
  GetPrivateProfileStringA("zvvkxout", "Form", "", form, sizeof form, ini.c_str());
  if (std::string(engine) != "zvrastc.dll" || std::string(form) != "vkx")
    Fail(2, "vkx-readback: the driver INI " + ini +
                " must name IMMDModule=zvrastc.dll and, in [zvvkxout], Form=vkx (it names IMMDModule=" + engine +
                ", Form=" + form + ")");
  fs::path target;
  // target stays empty when the port is unknown or is not of the file kind, and the test after the
  // loop reports both in one message.
  for (const auto& e : zv::spool::ListPorts())
    if (zv::EqualsNoCase(e.name, port) && e.kind == zv::spool::PortKind::File) target = zv::spool::FilePortTarget(port);
  if (target.empty()) Fail(2, "vkx-readback: the port of '" + printer + "' (" + ToUtf8(port) + ") is not a file port");
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) Fail(2, "vkx-readback: cannot make the folder " + dir.string());

  // The link names the running program, so the child runs use this same program whatever the
  // current folder or PATH is.
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) Fail(3, "vkx-readback: cannot find this program");
  const fs::path preview = dir / "preview", previewLog = dir / "preview.txt", replayLog = dir / "replay.txt";
  if (RunProgram({self, "replay", printer, file.string(), "--preview", preview.string()}, previewLog) != 0)
    Fail(4, "vkx-readback: the preview failed (see " + previewLog.string() + ")");
  // A file port appends: the job's bytes are those after the present end.
  const uintmax_t before = fs::exists(target, ec) ? fs::file_size(target, ec) : 0;
  if (RunProgram({self, "replay", printer, file.string(), "--player", "zvoutm"}, replayLog) != 0)
    Fail(4, "vkx-readback: the replay through zvoutm failed (see " + replayLog.string() + ")");
  // The whole port file is read, earlier jobs included, with 4 GiB as the limit. With 1,000 bytes
  // before the replay and 5,000 after it, the capture is the 4,000 bytes from offset 1,000. This
  // holds as long as no other job appends in between.
  const std::vector<uint8_t> all = ReadInputFile(target.string(), uint64_t(4) << 30);
  // Also guards the subtractions below: they are unsigned and would wrap if the file had become
  // shorter.
  if (all.size() <= before) Fail(4, "vkx-readback: the replay left nothing at the port " + target.string());
  const fs::path capture = dir / "capture.prn";
  {
    std::ofstream out(capture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(all.data() + before), std::streamsize(all.size() - before));
    if (!out.flush()) Fail(2, "vkx-readback: cannot write " + capture.string());
  }
  std::printf("%s: %zu bytes of VKX/Page data from %s\n", capture.string().c_str(), size_t(all.size() - before),
              target.string().c_str());
  // The capture's name ends in .prn, so Analyse reads it in place without a working copy. Its
  // failures leave from there directly.
  Analyse({capture.string(), "--png", dir.string()});
  std::printf("device pixel 0,0 of a page lies at its page start's offsets in DIR/pageN.png (120,120 at 600 dpi);\n"
              "the previews of the recording: %s/pageNNN.png\n",
              preview.string().c_str());
  return 0;
}

// Nothing calls VkxReadback by name; this object, built with the program's other static objects,
// carries the pointer to it. The same goes for the two registrars below.
CommandRegistrar vkxReadbackCmd{{"vkx-readback",
                                 "  vkx-readback PRINTER FILE DIR\n"
                                 "                      play a recorded document (zvhost print --record) through\n"
                                 "                      zvoutm on a printer whose driver INI names\n"
                                 "                      IMMDModule=zvrastc.dll and [zvvkxout] Form=vkx; the port's\n"
                                 "                      VKX/Page data goes to DIR/capture.prn, the analyser draws\n"
                                 "                      it into DIR/pageN.png, the preview of the same recording\n"
                                 "                      lands in DIR/preview\n",
                                 94, true, VkxReadback}};

CommandRegistrar vkxFiguresCmd{{"vkx-figures",
                                "  vkx-figures LIST OUT.prn [--immd DIR]\n"
                                "                      write a figure list (see ui/analyser/tests/figures.h) as\n"
                                "                      VKX/Page print data with its job-language header; --immd\n"
                                "                      also writes it as an engine host script (DIR/figures.immd)\n"
                                "                      and draws it with zvrastk into DIR/page-NNN.png, the\n"
                                "                      pictures that zvhost analyse --png of OUT.prn matches\n",
                                93, false, VkxFigures}};

CommandRegistrar analyseCmd{{"analyse",
                             "  analyse FILE [--items] [--in-place] [--png DIR [--bmp]]\n"
                             "                      run the print-data analyser on FILE as the spooler hook\n"
                             "                      does and print the result; --items lists each item with\n"
                             "                      its mnemonic, parameters and handler row; a form file\n"
                             "                      (.zfp) is analysed as a copy unless --in-place is given;\n"
                             "                      --png writes each stored page image as DIR/pageN.png,\n"
                             "                      --bmp also the stored image as it is (DIR/pageN.bmp)\n",
                             92, false, Analyse}};

}  // namespace
}  // namespace zvhost
