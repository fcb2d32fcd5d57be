// zvhost jobs / cancel: the jobs a printer holds, listed as `lpstat -o` lists
// them, and cancelled as `cancel` cancels them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

const char* kJobsUsage = "  jobs PRINTER        the printer's jobs: id, owner, bytes, time queued, state\n";
const char* kCancelUsage =
    "  cancel PRINTER JOB|--all\n"
    "                      cancel a job of the printer (JOB as jobs shows it, or its\n"
    "                      number), or all of its jobs\n";

// The texts are copies of their own, because the spooler's records point into a buffer that is
// gone once ListJobs returns.
struct Job {
  DWORD id;
  std::string user, document, submitted, state;
  DWORD size;
};

// Joins the words of the set bits in the order of the calls below: a job both printing and
// deleting reads "printing, being cancelled". A status with none of these bits, 0 among them,
// reads "queued".
std::string StateText(DWORD status) {
  std::string s;
  auto add = [&](DWORD bit, const char* word) {
    if (status & bit) s += s.empty() ? word : std::string(", ") + word;
  };
  add(JOB_STATUS_SPOOLING, "spooling");
  add(JOB_STATUS_PRINTING, "printing");
  add(JOB_STATUS_PAUSED, "held");
  add(JOB_STATUS_ERROR, "stopped by an error");
  add(JOB_STATUS_DELETING, "being cancelled");
  add(JOB_STATUS_PRINTED, "printed");
  return s.empty() ? "queued" : s;
}

// Query runs the call with the buffer it provides, and the lambda leaves the number of records in
// count. An error ends the command with code 3, so an empty list means that the printer holds no
// jobs.
std::vector<Job> ListJobs(const Printer& pr) {
  DWORD err = ERROR_SUCCESS, count = 0;
  // The 2 is the information level and must match the JOB_INFO_2W the buffer is read as below.
  std::vector<uint8_t> buf = Query(
      [&](LPBYTE b, DWORD cb, LPDWORD need) { return EnumJobsW(pr.get(), 0, 0xFFFFFFFFu, 2, b, cb, need, &count); },
      err);
  if (err) Fail(3, "cannot list the jobs: " + Win32Text(err));
  std::vector<Job> jobs;
  auto* info = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  // Besides the count, the buffer must be large enough for record i in full, so an empty buffer is
  // never read.
  for (DWORD i = 0; i < count && buf.size() >= (i + 1) * sizeof(JOB_INFO_2W); ++i) {
    const JOB_INFO_2W& j = info[i];
    char when[64];
    std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u UTC", j.Submitted.wYear, j.Submitted.wMonth,
                  j.Submitted.wDay, j.Submitted.wHour, j.Submitted.wMinute, j.Submitted.wSecond);
    // The user and document pointers of a record can be null, which is shown as an empty text.
    jobs.push_back({j.JobId, j.pUserName ? ToUtf8(j.pUserName) : "", j.pDocument ? ToUtf8(j.pDocument) : "", when,
                    StateText(j.Status), j.Size});
  }
  return jobs;
}

int Jobs(const std::vector<std::string>& a) {
  NeedArgs("jobs", a, 1);
  Printer pr(ToU16(a[0]));
  for (const Job& j : ListJobs(pr))
    std::printf("%-24s %-12s %12u  %s  %s  (%s)\n", (a[0] + "-" + std::to_string(j.id)).c_str(), j.user.c_str(),
                unsigned(j.size), j.submitted.c_str(), j.state.c_str(), j.document.c_str());
  return 0;
}

// A job as given: "PRINTER-N" (as jobs shows it) or N.
DWORD JobNumber(const std::string& printer, const std::string& given) {
  std::string digits = given;
  // For the printer "Lab", "Lab-12" gives "12". "Lab-" has nothing after the dash, so it is left
  // as it is and fails the digit test below. The prefix must match in upper and lower case too.
  if (given.size() > printer.size() + 1 && given.compare(0, printer.size() + 1, printer + "-") == 0)
    digits = given.substr(printer.size() + 1);
  char* end = nullptr;
  // 0 stands for no valid number, so job 0 cannot be named. On a number too long for it strtoull
  // returns its largest value, which the range test then refuses.
  unsigned long long n = digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
                             ? 0
                             : std::strtoull(digits.c_str(), &end, 10);
  if (n == 0 || n > 0xFFFFFFFFull)
    Fail(1, "'" + given + "' is no job of '" + printer + "': give its number or " + printer + "-NUMBER (see zvhost jobs)");
  return DWORD(n);
}

int Cancel(const std::vector<std::string>& a) {
  NeedArgs("cancel", a, 2);
  Printer pr(ToU16(a[0]));
  std::vector<DWORD> ids;
  if (a[1] == "--all") {
    // The ids are collected before the first cancel, so the list does not shift while jobs
    // disappear. A printer without jobs gives an empty list and exit code 0.
    for (const Job& j : ListJobs(pr)) ids.push_back(j.id);
  } else {
    ids.push_back(JobNumber(a[0], a[1]));
  }
  for (DWORD id : ids) {
    if (SetJobW(pr.get(), id, 0, nullptr, JOB_CONTROL_DELETE)) continue;
    DWORD e = GetLastError();
    // This error is read as there being no such job. That is a mistake when the user named the
    // job, but with --all the job may simply have finished since it was listed.
    if (e == ERROR_INVALID_PARAMETER && a[1] != "--all")
      Fail(3, "'" + a[0] + "' has no job " + std::to_string(id) + " (see zvhost jobs " + a[0] + ")");
    // Other errors stop the loop at once; the jobs before this one in the list have been cancelled
    // by then.
    if (e != ERROR_INVALID_PARAMETER)  // gone meanwhile
      Fail(3, "cannot cancel job " + a[0] + "-" + std::to_string(id) + ": " + Win32Text(e));
  }
  return 0;
}

// kJobsUsage is initialised with a constant and so is set before this constructor runs.
CommandRegistrar jobsCmd{{"jobs", kJobsUsage, 32, true, Jobs}};
CommandRegistrar cancelCmd{{"cancel", kCancelUsage, 33, true, Cancel}};

}  // namespace
}  // namespace zvhost
