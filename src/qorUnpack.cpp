// qorUnpack: lists, tests and extracts the archives that qorLink writes.
#include <cstdio>
#include <cstring>

#include "port/src/string.h"
#include "src/failure.h"
#include "src/interrupt.h"
#include "src/unpackextract.h"
#include "src/unpacklist.h"
#include "src/unpacktest.h"
#include "src/workpool.h"

namespace {

const int kExitSuccess = 0;
const int kExitFailure = 1;  // a damaged archive, or any failure while working
const int kExitUsage = 2;

const char kUsage[] =
    "usage: qorUnpack list ARCHIVE\n"
    "       qorUnpack test ARCHIVE [-j N]\n"
    "       qorUnpack extract ARCHIVE [-C DIR] [-f] [--no-verify] [-j N]\n"
    "       qorUnpack --version\n";

// dir starts as the current directory; the extract options also carry the job count that test
// uses.
struct qorUnpackArgs_t {
  const char* command = nullptr;
  const char* archive = nullptr;
  const char* dir = ".";
  qorExtractOptions_t extract;
};

// aFormat takes exactly one %s; callers with nothing to add pass an empty string.
int UsageError(const char* aFormat, const char* aArg) {
  fputs("qorUnpack: ", stderr);
  fprintf(stderr, aFormat, aArg);
  fputs("\n", stderr);
  fputs(kUsage, stderr);
  return kExitUsage;
}

// Fills aArgs from the command line; returns kExitSuccess or the usage error's status.
int ParseArgs(int argc, char** argv, qorUnpackArgs_t& aArgs) {
  if (argc < 2) return UsageError("no command given%s", "");
  aArgs.command = argv[1];
  const bool extract = strcmp(aArgs.command, "extract") == 0;
  if (!extract && strcmp(aArgs.command, "list") != 0 && strcmp(aArgs.command, "test") != 0) {
    return UsageError("unknown command '%s'", aArgs.command);
  }
  const bool test = strcmp(aArgs.command, "test") == 0;
  // Jobs default to every available CPU before any -j changes the count.
  aArgs.extract.jobs = QorAvailableCpus();
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    const bool jobs_word = strcmp(arg, "-j") == 0 || strcmp(arg, "--jobs") == 0;
    // Only test and extract accept -j; for list it falls through to the unknown-option branch. "-j
    // N", "--jobs N" and "-jN" are all taken here.
    if ((extract || test) && (jobs_word || strncmp(arg, "-j", 2) == 0)) {
      if (jobs_word && i + 1 >= argc) return UsageError("%s needs a number", arg);
      const char* count = jobs_word ? argv[++i] : arg + 2;
      if (!QorParseJobs(count, aArgs.extract.jobs)) {
        return UsageError("invalid number of jobs '%s'", count);
      }
    } else if (extract && strcmp(arg, "-C") == 0) {
      if (i + 1 >= argc) return UsageError("%s needs a directory", arg);
      aArgs.dir = argv[++i];
    } else if (extract && strcmp(arg, "-f") == 0) {
      aArgs.extract.force = true;
    } else if (extract && strcmp(arg, "--no-verify") == 0) {
      aArgs.extract.verify = false;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return UsageError("unknown option '%s'", arg);
    } else if (aArgs.archive != nullptr) {
      return UsageError("more than one archive given ('%s')", arg);
    } else {
      aArgs.archive = arg;
    }
  }
  if (aArgs.archive == nullptr) return UsageError("no archive given%s", "");
  return kExitSuccess;
}

int Run(const qorUnpackArgs_t& aArgs) {
  if (strcmp(aArgs.command, "list") == 0) {
    UnpackList(aArgs.archive, stdout);
    return kExitSuccess;
  }
  if (strcmp(aArgs.command, "test") == 0) {
    // A count above zero from UnpackTest, or the number of bad bodies from UnpackExtract, makes
    // the exit status 1.
    return UnpackTest(aArgs.archive, stdout, aArgs.extract.jobs) > 0 ? kExitFailure
                                                                      : kExitSuccess;
  }
  return UnpackExtract(aArgs.archive, aArgs.dir, aArgs.extract, stderr) > 0 ? kExitFailure
                                                                            : kExitSuccess;
}

// A listing or verdict that did not all arrive (a full device, a closed descriptor) is a
// failure, whatever the archive held.
int Flushed(int aStatus) {
  if (QorFlushStdout()) return aStatus;
  fputs("qorUnpack: standard output write error.\n", stderr);
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  QorInterruptInstall();
  // --version and --help are recognised only as the single argument; anywhere else they go through
  // ParseArgs.
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    puts("qorUnpack version 0.01");
    return Flushed(kExitSuccess);
  }
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return Flushed(kExitSuccess);
  }
  qorUnpackArgs_t args;
  const int usage_status = ParseArgs(argc, argv, args);
  if (usage_status != kExitSuccess) return usage_status;
  // Files written before a failure stay, as with tar: the message names where it stopped.
  int status = kExitFailure;
  try {
    status = Run(args);
  } catch (...) {
    fprintf(stderr, "qorUnpack: %s\n", QorFailureText().c_str());
  }
  // Standard output is flushed after a failure too, and a write error turns a success into a
  // failure.
  return Flushed(status);
}
