// qorLink: links the data files listed in a response file into one archive.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "port/src/filename.h"
#include "src/failure.h"
#include "src/interrupt.h"
#include "src/jobserver.h"
#include "src/linkrun.h"
#include "src/workpool.h"

namespace {

// A failed link exits like a command-line error, so that a calling build stops.
const int kExitSuccess = 0;
const int kExitFailure = 1;

// Printed on standard error for a bad command line, and on standard output, followed by
// kMoreOptions, for --help.
const char kUsage[] =
    "\n  usage: qorLink [options] respfile.ext<cr>\n\n  options:\n"
    "    -o or --output, <file> : set output filename <file>.\n\n";
const char kMoreOptions[] =
    "    -j or --jobs, <n>      : compress with <n> threads (default: every CPU available,\n"
    "                             or make's jobserver when it offers one).\n"
    "    --depfile <file>       : also write <file>, the archive's dependencies for make\n"
    "                             and ninja.\n"
    "    --cache <dir>          : keep compressed payloads in <dir> and take them from there\n"
    "                             (default: $QORLINK_CACHE_DIR; no cache when unset).\n"
    "    --cache-max-size <n>   : keep the cache below <n> bytes; K, M or G may follow\n"
    "                             (default: 2G).\n"
    "    --cache-stats          : print the cache's hits, misses and size at the end.\n"
    "    --progress             : show progress even when standard error is no terminal.\n"
    "    -q or --quiet          : print errors only.\n"
    "    --help                 : print this text.\n"
    "    --version              : print the version.\n\n";

void usage() { fputs(kUsage, stderr); }

// What ParseCommandLine gathers. jobsGiven tells main whether -j appeared, since only without it
// does main take the CPU count and look for a jobserver.
struct qorCommandLine_t {
  qorLinkRunOptions_t run;
  bool jobsGiven = false;
  bool quiet = false;
  bool progress = false;
};

// A size in bytes: a whole positive number, then K, M or G (times 1024, 1024^2, 1024^3) or
// nothing.
bool ParseSize(const char* aText, int64_t& aSize) {
  // The first character must be a digit, which also rejects the sign and leading blanks that
  // strtoll would accept.
  if (*aText < '0' || *aText > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll(aText, &end, 10);
  const char* const kUnits = "KMG";
  // At most one unit letter, in either case, may follow the digits: "512k" passes, while "512kb"
  // and "5x" fail.
  const char* unit = *end == '\0' ? nullptr : strchr(kUnits, toupper(*end));
  if (*end != '\0' && (unit == nullptr || end[1] != '\0')) return false;
  // K, M and G give shifts of 10, 20 and 30.
  const int shift = unit == nullptr ? 0 : 10 * static_cast<int>(unit - kUnits + 1);
  // The bound is INT64_MAX shifted right, so the left shift below cannot overflow: "2G" becomes 2
  // << 30 = 2147483648.
  if (errno != 0 || value < 1 || value > (INT64_MAX >> shift)) return false;
  aSize = static_cast<int64_t>(value) << shift;
  return true;
}

// Returns -1 when the command line is accepted, else the exit status after the message.
int ParseCommandLine(int argc, char** argv, qorCommandLine_t& aLine) {
  // Returns the next argument as the option's value and moves i past it, or null when the option
  // is the last word.
  const auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  for (int i = 1; i < argc; ++i) {
    char* arg_p = argv[i];
    if (arg_p[0] != '-') {
      if (aLine.run.respName != nullptr) {
        usage();
        return kExitFailure;
      }
      aLine.run.respName = arg_p;
      continue;
    }
    // Only the first dash is dropped, so "--output" is compared as "-output" and "-o" as "o".
    ++arg_p;
    const char* jobs = nullptr;
    if (strcmp(arg_p, "o") == 0 || strcmp(arg_p, "-output") == 0 ||
        strcmp(arg_p, "-depfile") == 0 || strcmp(arg_p, "j") == 0 ||
        strcmp(arg_p, "-jobs") == 0 || strcmp(arg_p, "-cache") == 0 ||
        strcmp(arg_p, "-cache-max-size") == 0) {
      const char* word = value(i);
      if (word == nullptr) {
        fprintf(stderr, "\nError : too few arguments.\n");
        return kExitFailure;
      }
      // Among the words that take a value, only "o" starts with 'o'.
      if (arg_p[0] == 'o' || strcmp(arg_p, "-output") == 0) {
        aLine.run.dstName = word;
      } else if (strcmp(arg_p, "-depfile") == 0) {
        aLine.run.depfile = word;
      } else if (strcmp(arg_p, "-cache") == 0) {
        aLine.run.cacheDir = word;
      } else if (strcmp(arg_p, "-cache-max-size") == 0) {
        if (!ParseSize(word, aLine.run.cacheMaxSize)) {
          fprintf(stderr, "\nError : invalid cache size.[%s]\n", word);
          return kExitFailure;
        }
      } else {
        jobs = word;
      }
    } else if (arg_p[0] == 'j') {
      jobs = arg_p + 1;
    } else if (strcmp(arg_p, "-version") == 0) {
      puts("\nqorLink version 0.01");
      return kExitFailure;
    } else if (strcmp(arg_p, "-help") == 0) {
      fputs(kUsage, stdout);
      fputs(kMoreOptions, stdout);
      // --help succeeds only when its text actually reached standard output.
      if (QorFlushStdout()) return kExitSuccess;
      fputs("\nError : standard output write error.\n", stderr);
      return kExitFailure;
    } else if (strcmp(arg_p, "q") == 0 || strcmp(arg_p, "-quiet") == 0) {
      aLine.quiet = true;
    } else if (strcmp(arg_p, "-progress") == 0) {
      aLine.progress = true;
    } else if (strcmp(arg_p, "-cache-stats") == 0) {
      aLine.run.cacheStats = true;
    } else {
      fprintf(stderr, "\nError : unknown option.[%s]\n", arg_p);
      usage();
      return kExitFailure;
    }
    // "-j N", "--jobs N" and "-jN" all end here; when several are given, the last one wins.
    if (jobs != nullptr) {
      if (!QorParseJobs(jobs, aLine.run.jobs)) {
        fprintf(stderr, "\nError : invalid number of jobs.[%s]\n", jobs);
        return kExitFailure;
      }
      aLine.jobsGiven = true;
    }
  }
  if (aLine.run.respName == nullptr) {
    fprintf(stderr, "\nError : no response file name.\n");
    return kExitFailure;
  }
  // "-o ''" or "-o dir/" would write a hidden ".LB" file.
  if (aLine.run.dstName != nullptr && PortFilename_t(aLine.run.dstName).GetBaseFileName() == "") {
    fprintf(stderr, "\nError : invalid output file name.[%s]\n", aLine.run.dstName);
    return kExitFailure;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  qorCommandLine_t line;
  const int status = ParseCommandLine(argc, argv, line);
  // -1 means go on; 0 or 1 is already the exit status.
  if (status >= 0) return status;

  QorInterruptInstall();
  // Without -j the link takes every CPU it may use, but under make's jobserver every thread
  // beyond the first waits for one of make's tokens.
  std::unique_ptr<qorJobserver_t> jobserver;
  // jobserver lives in main's scope until LinkRun returns, since the run options receive only its
  // raw pointer.
  if (!line.jobsGiven) {
    line.run.jobs = QorAvailableCpus();
    jobserver = qorJobserver_t::FromMakeflags(getenv("MAKEFLAGS"));
    line.run.jobserver = jobserver.get();
  }
  // The option wins over the environment; an empty variable names no cache.
  const char* cache_env = getenv("QORLINK_CACHE_DIR");
  if (line.run.cacheDir == nullptr && cache_env != nullptr && *cache_env != '\0') {
    line.run.cacheDir = cache_env;
  }
  // The mode is decided for standard error, where progress, warnings and the failure message are
  // all written.
  line.run.progress = qorProgress_t::ModeFor(line.quiet, line.progress, stderr);
  try {
    LinkRun(line.run);
  } catch (...) {
    // QorFailureText is called inside the handler, while the caught exception is still the current
    // one, so a failure of any thrown type ends as one line.
    fprintf(stderr, "Exception : %s\n", QorFailureText().c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}
