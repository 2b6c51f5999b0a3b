// Property: list, test and extract on any bytes fail only with a message, extract writes only in
// its directory, an archive that test accepts extracts, and whatever extracts relinks to the
// same bytes.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "src/linkrun.h"
#include "src/unpackextract.h"
#include "src/unpacklist.h"
#include "src/unpacktest.h"
#include "tests/support/failuretext.h"
#include "tests/support/tempdir.h"

namespace {

// The check goes by name prefix alone: every entry of the listing must be the input archive itself
// or begin with "x/", the directory given to extract, so any other name is a file extract wrote
// beside its directory.
bool OnlyInside(const std::set<std::string>& aListing, const std::string& aArchive) {
  for (const std::string& name : aListing) {
    if (name != aArchive && name.compare(0, 2, "x/") != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  // The directory is static, made once for the process and emptied at the start of every input, so
  // files from one input never meet the next.
  static TempDir_t dir;
  dir.Clear();
  const std::string archive = dir / "in.LB";
  const std::string kNone = "<nothing raised>";
  WriteFile(archive, std::string(reinterpret_cast<const char*>(aData), aSize));

  // Listing is only required to return or raise; FailureText takes whatever text it raises.
  FailureText([&] { UnpackList(archive.c_str(), FuzzNullOutput()); });
  int problems = -1;
  const std::string test_failure =
      FailureText([&] { problems = UnpackTest(archive.c_str(), FuzzNullOutput()); });
  FuzzRequire(test_failure == kNone, "test raised instead of reporting the problems");
  const std::string extract_failure = FailureText(
      [&] { UnpackExtract(archive.c_str(), (dir / "x").c_str(), qorExtractOptions_t(),
                          FuzzNullOutput()); });
  // An empty text or one beginning with "std::exception" counts as a failure, and the text itself
  // is the fuzzer's message, so the report shows it.
  FuzzRequire(extract_failure.compare(0, 14, "std::exception") != 0 && !extract_failure.empty(),
              extract_failure.c_str());
  FuzzRequire(OnlyInside(dir.Listing(), "in.LB"), "extract wrote outside its directory");
  // A problem count of 0 means test accepted the archive, and then extract must have raised
  // nothing.
  FuzzRequire(problems != 0 || extract_failure == kNone, "extract refused an archive test accepts");
  if (extract_failure != kNone) return 0;

  // LinkRun gets relative names, so it runs inside the extract directory; the old working
  // directory is restored before any later check.
  char cwd[PATH_MAX];
  FuzzRequire(getcwd(cwd, sizeof cwd) != nullptr && chdir((dir / "x").c_str()) == 0, "chdir");
  const std::string link_failure = FailureText([] { LinkRun("in.ls", "in.LB"); });
  FuzzRequire(chdir(cwd) == 0, "chdir back");
  FuzzRequire(link_failure == kNone, "the extracted response file does not link");
  FuzzRequire(ReadFile(dir / "x/in.LB") == ReadFile(archive), "the relinked archive differs");
  return 0;
}
