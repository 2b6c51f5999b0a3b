// Runs every case of tests/cli/cases/ (the format is in the README there): the built program
// with the case's command line, in a scratch directory laid out from in/ and setup; then its
// exit status, standard output and standard error, and every file it left, byte for byte.
// With QOR_CASES_UPDATE set, what the program did is written into the case's expectations.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/tempdir.h"

namespace {

const std::string kCases = QOR_SOURCE_DIR "/tests/cli/cases";

std::vector<std::string> Words(const std::string& aText) {
  std::istringstream in(aText);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const std::string& path : ListTree(kCases)) {
    if (path.find('/') == path.size() - 1) names.push_back(path.substr(0, path.size() - 1));
  }
  return names;
}

// The scratch directory as in/ and setup lay it out, and the command's environment.
struct Scene_t {
  TempDir_t dir;
  std::map<std::string, std::string> inputs;  // the files of in/
  std::set<std::string> made;   // by setup: must stay; contents not compared
  std::set<std::string> links;  // by setup; compared as written files once they are none
  std::map<std::string, int> fifos;           // name -> read end, open before the command
  std::vector<std::pair<std::string, std::string>> env;
  rlim_t openFiles = 0;

  void Declare(const std::vector<std::string>& aWords) {
    const std::string& what = aWords.at(0);
    const std::string path = dir / aWords.at(1);
    if (what == "link") {
      ASSERT_EQ(symlink(aWords.at(2).c_str(), path.c_str()), 0) << path;
      links.insert(aWords[1]);
    } else if (what == "sparse") {
      WriteFile(path, "");
      ASSERT_EQ(truncate(path.c_str(), std::stoll(aWords.at(2))), 0) << path;
    } else if (what == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      fifos[aWords[1]] = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    } else if (what == "vanish") {
      const char* asan = getenv("ASAN_OPTIONS");
      env = {{"QOR_VANISH_AFTER", aWords[1]}, {"QOR_VANISH_FILE", aWords.at(2)},
             {"LD_PRELOAD", QOR_VANISH_SHIM},
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
      return;
    } else if (what == "open-files") {
      openFiles = std::stoul(aWords[1]);
      return;
    } else {
      FAIL() << "unknown setup word " << what;
    }
    made.insert(aWords[1]);
  }
};

struct Outcome_t {
  int status;
  std::string out, err;
  std::map<std::string, std::string> files;  // written or changed by the command
};

Outcome_t Execute(Scene_t& aScene, const std::vector<std::string>& aCommand) {
  const std::string program = aCommand.at(0) == "qorLink" ? QOR_LINK_BIN : QOR_UNPACK_BIN;
  std::vector<char*> argv;
  for (const std::string& word : aCommand) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  TempDir_t capture;
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = creat((capture / "out").c_str(), 0600);
    const int err = creat((capture / "err").c_str(), 0600);
    for (const auto& var : aScene.env) setenv(var.first.c_str(), var.second.c_str(), 1);
    const rlimit files = {aScene.openFiles, aScene.openFiles};
    if (in < 0 || out < 0 || err < 0 || chdir(aScene.dir.Path().c_str()) != 0 ||
        (files.rlim_cur > 0 && setrlimit(RLIMIT_NOFILE, &files) != 0)) {
      _exit(126);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Whatever the test process inherited stays out: open-files counts from here.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Outcome_t got{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                ReadFile(capture / "out"), ReadFile(capture / "err"), {}};
  for (const auto& fifo : aScene.fifos) {
    char buffer[4096];
    for (ssize_t n; (n = read(fifo.second, buffer, sizeof buffer)) > 0;) {
      got.files[fifo.first].append(buffer, static_cast<size_t>(n));
    }
    close(fifo.second);
  }
  for (const std::string& path : aScene.dir.Listing()) {
    struct stat info;
    lstat((aScene.dir / path).c_str(), &info);
    if (path.back() == '/' || (aScene.made.count(path) > 0 &&
                               (aScene.links.count(path) == 0 || S_ISLNK(info.st_mode)))) {
      continue;
    }
    const auto input = aScene.inputs.find(path);
    const std::string bytes = ReadFile(aScene.dir / path);
    if (input == aScene.inputs.end() || input->second != bytes) got.files[path] = bytes;
  }
  return got;
}

// Writes an expectation file, or removes it when it would say what its absence says.
void Expect(const std::string& aPath, const std::string& aBytes) {
  if (aBytes.empty()) {
    unlink(aPath.c_str());
  } else {
    WriteFile(aPath, aBytes);
  }
}

// Runs the case at root with aExtra appended to its command; with aUpdate, writes what it did
// into the expectations instead of comparing.
void RunCase(const std::string& root, const std::vector<std::string>& aExtra, bool aUpdate) {
  Scene_t scene;
  for (const std::string& path : ListTree(root + "in")) {
    if (path.back() == '/') continue;
    scene.inputs[path] = ReadFile(root + "in/" + path);
    WriteFile(scene.dir / path, scene.inputs[path]);
  }
  std::istringstream setup(ReadFile(root + "setup"));
  for (std::string line; std::getline(setup, line);) {
    if (!Words(line).empty()) scene.Declare(Words(line));
  }
  std::vector<std::string> command = Words(ReadFile(root + "cmd"));
  command.insert(command.end(), aExtra.begin(), aExtra.end());
  const Outcome_t got = Execute(scene, command);

  if (aUpdate) {
    Expect(root + "exit", got.status == 0 ? "" : std::to_string(got.status) + "\n");
    Expect(root + "stdout", got.out);
    Expect(root + "stderr", got.err);
    for (const std::string& path : ListTree(root + "after")) {
      unlink((root + "after/" + path).c_str());
    }
    for (const auto& file : got.files) WriteFile(root + "after/" + file.first, file.second);
    return;
  }
  const std::vector<std::string> status = Words(ReadFile(root + "exit"));
  EXPECT_EQ(got.status, status.empty() ? 0 : std::stoi(status[0]));
  EXPECT_EQ(got.out, ReadFile(root + "stdout"));
  EXPECT_EQ(got.err, ReadFile(root + "stderr"));
  std::map<std::string, std::string> expected;
  for (const std::string& path : ListTree(root + "after")) {
    if (path.back() != '/') expected[path] = ReadFile(root + "after/" + path);
  }
  for (const auto& file : expected) EXPECT_EQ(got.files.count(file.first), 1u) << file.first;
  for (const auto& file : got.files) {
    EXPECT_TRUE(expected.count(file.first) > 0 && expected[file.first] == file.second)
        << file.first << " left with " << file.second.size() << " bytes that after/ lacks";
  }
  const std::vector<std::string> absent = Words(ReadFile(root + "absent"));
  const std::set<std::string> gone(absent.begin(), absent.end());
  for (const std::string& path : gone) EXPECT_FALSE(Exists(scene.dir / path)) << path;
  std::set<std::string> kept = scene.made;
  for (const auto& input : scene.inputs) kept.insert(input.first);
  for (const std::string& path : kept) {
    EXPECT_EQ(Exists(scene.dir / path), gone.count(path) == 0) << path;
  }
}

// Whatever the threads do, qorLink and qorUnpack's test and extract print and write the same
// at any -j: such a case runs again at -j 4, unless the command line itself is at fault
// (another option would change what is said about it).
bool RunsAtFourJobs(const std::string& root) {
  const std::vector<std::string> command = Words(ReadFile(root + "cmd"));
  const std::vector<std::string> status = Words(ReadFile(root + "exit"));
  if (std::find(command.begin(), command.end(), "-j") != command.end()) return false;
  if (command[0] == "qorLink") return ReadFile(root + "stderr").compare(0, 8, "\nError :") != 0;
  return command.size() > 1 && (command[1] == "test" || command[1] == "extract") &&
         (status.empty() || status[0] != "2");
}

class CliCase : public testing::TestWithParam<std::string> {};

TEST_P(CliCase, Run) {
  const std::string root = kCases + "/" + GetParam() + "/";
  RunCase(root, {}, getenv("QOR_CASES_UPDATE") != nullptr);
  if (RunsAtFourJobs(root)) {
    SCOPED_TRACE("at -j 4");
    RunCase(root, {"-j", "4"}, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliCase, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& aInfo) {
                           return aInfo.param;
                         });

}  // namespace
