// The built qorLink as a step of a build: its output is the old archive or the whole new one
// (failures, signals, two links at once), its depfile satisfies the real make and ninja, it
// shares make's jobserver, reports progress only where asked, and writes the same bytes and
// the same failures at any -j.
#include <fcntl.h>
#include <signal.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failuretext.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

const char kOld[] = "older archive";

// Names in aDir holding ".tmp-": the atomic output's temporary files.
std::vector<std::string> Temporaries(const std::string& aDir) {
  std::vector<std::string> names;
  for (const std::string& path : ListTree(aDir)) {
    if (path.find(".tmp-") != std::string::npos && path.find('/') == std::string::npos) {
      names.push_back(path);
    }
  }
  return names;
}

std::string Shell(const std::string& aCommand) {
  std::string out;
  if (FILE* pipe = popen(aCommand.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

pid_t Start(const std::string& aDir, const std::vector<std::string>& aArgs) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(QOR_LINK_BIN)};
    for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (chdir(aDir.c_str()) != 0) _exit(126);
    execv(QOR_LINK_BIN, argv.data());
    _exit(127);
  }
  return child;
}

int Finish(pid_t aChild) {
  int status = 0;
  waitpid(aChild, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With no reader left, the archive cannot vanish into the pipe: the write fails.
TEST(BuildStep, FifoOutputWhoseReaderLeaves) {
  TempDir_t dir;
  dir.Put("big.dat", std::string(1 << 20, 'b'));
  dir.Put("list.ls", "%nocomp\nbig.dat\n");
  ASSERT_EQ(mkfifo((dir / "pipe.LB").c_str(), 0600), 0);
  std::thread reader([&dir] {
    const int fd = open((dir / "pipe.LB").c_str(), O_RDONLY);
    char byte;
    if (fd >= 0 && read(fd, &byte, 1) == 1) close(fd);
  });
  const ToolRun_t run = RunTool(QOR_LINK_BIN, {"list", "-o", "pipe.LB"}, dir.Path());
  reader.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Exception : pipe.LB write error.\n");
}

TEST(BuildStep, OutputModeLinkAndFailure) {
  TempDir_t dir;
  dir.Put("a.dat", "hello");
  dir.Put("list.ls", "a.dat\n");
  dir.Put("bad.ls", "a.dat\nmissing.dat\n");
  dir.Put("sub/target.LB", kOld);
  chmod((dir / "sub/target.LB").c_str(), 0604);
  ASSERT_EQ(symlink("sub/target.LB", (dir / "out.LB").c_str()), 0);
  const mode_t old_mask = umask(027);
  ToolRun_t fresh = RunTool(QOR_LINK_BIN, {"list", "-o", "new.LB"}, dir.Path());
  ToolRun_t linked = RunTool(QOR_LINK_BIN, {"list", "-o", "out.LB"}, dir.Path());
  umask(old_mask);
  ASSERT_EQ(fresh.status + linked.status, 0) << fresh.err << linked.err;
  struct stat info;
  ASSERT_EQ(stat((dir / "new.LB").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "0666 less the umask";
  ASSERT_EQ(lstat((dir / "out.LB").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat((dir / "sub/target.LB").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u) << "the replaced file's mode";
  EXPECT_EQ(ReadFile(dir / "sub/target.LB"), ReadFile(dir / "new.LB"));

  ToolRun_t failed = RunTool(QOR_LINK_BIN, {"bad", "-o", "out.LB"}, dir.Path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(ReadFile(dir / "sub/target.LB"), ReadFile(dir / "new.LB"));
  EXPECT_TRUE(Temporaries(dir.Path()).empty());
  EXPECT_TRUE(Temporaries(dir / "sub").empty());
}

// An interrupted link removes its temporary file and dies of the signal; only SIGKILL, which
// no program can catch, leaves one, named for what it is.
TEST(BuildStep, SignalsLeaveTheOldArchive) {
  TempDir_t dir;
  dir.Put("big.dat", Pattern(6 << 20, 7));
  dir.Put("list.ls", "big.dat\n");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sig);
    dir.Put("list.LB", kOld);
    const pid_t child = Start(dir.Path(), {"list", "-j", "1"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Temporaries(dir.Path()).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, sig);
    EXPECT_EQ(Finish(child), 128 + sig);
    EXPECT_EQ(ReadFile(dir / "list.LB"), kOld);
    const std::vector<std::string> left = Temporaries(dir.Path());
    if (sig == SIGKILL) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].compare(0, 12, "list.LB.tmp-"), 0) << left[0];
      unlink((dir / left[0]).c_str());
    } else {
      EXPECT_TRUE(left.empty());
    }
  }
}

// Two links racing for one output: each renames a whole archive, the last one wins.
TEST(BuildStep, TwoLinksWritingOneOutput) {
  TempDir_t dir;
  dir.Put("a.dat", Pattern(1 << 20, 1));
  dir.Put("b.dat", Pattern(1 << 20, 2));
  dir.Put("a.ls", "a.dat\n");
  dir.Put("b.ls", "b.dat\n");
  ASSERT_EQ(RunTool(QOR_LINK_BIN, {"a"}, dir.Path()).status, 0);
  ASSERT_EQ(RunTool(QOR_LINK_BIN, {"b"}, dir.Path()).status, 0);
  const std::string a = ReadFile(dir / "a.LB");
  const std::string b = ReadFile(dir / "b.LB");
  for (int round = 0; round < 4; ++round) {
    const pid_t first = Start(dir.Path(), {"a", "-o", "out.LB"});
    const pid_t second = Start(dir.Path(), {"b", "-o", "out.LB"});
    EXPECT_EQ(Finish(first) + Finish(second), 0);
    const std::string out = ReadFile(dir / "out.LB");
    EXPECT_TRUE(out == a || out == b) << "round " << round << ": a mix of both";
  }
  EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// ninja and make read the depfile: every input recorded, nothing to do after a build, a
// touched input relinks; odd characters in the names survive.
TEST(BuildStep, DepfileDrivesNinjaAndMake) {
  TempDir_t dir;
  dir.Put("in/a.dat", "a");
  dir.Put("in/c$d.dat", "c");
  dir.Put("my list#1.ls", "in/a.dat\nin/c$d.dat\nin/a.dat\n");
  const std::string link = std::string(QOR_LINK_BIN) + " -q";
  const std::string ninja = "cd '" + dir.Path() + "' && ninja 2>&1";
  dir.Put("build.ninja",
          "rule link\n  command = " + link + " $in -o $out --depfile $out.d\n"
          "  depfile = $out.d\n  deps = gcc\n"
          "build out$ file.LB: link my$ list#1.ls\n");
  if (Shell("command -v ninja").empty()) GTEST_SKIP() << "ninja is not installed";
  EXPECT_NE(Shell(ninja).find("[1/1]"), std::string::npos);
  const std::string deps = Shell("cd '" + dir.Path() + "' && ninja -t deps 'out file.LB'");
  for (const char* input : {"my list#1.ls", "in/a.dat", "in/c$d.dat"}) {
    EXPECT_NE(deps.find(input), std::string::npos) << deps;
  }
  EXPECT_NE(Shell(ninja).find("no work to do"), std::string::npos);
  Shell("sleep 0.01; touch '" + (dir / "in/c$d.dat") + "'");
  EXPECT_NE(Shell(ninja).find("[1/1]"), std::string::npos);

  dir.Put("Makefile", "out.LB: list.ls\n\t" + link + " list.ls -o out.LB --depfile out.d\n"
                      "-include out.d\n");
  dir.Put("list.ls", "in/a.dat\nin/c$d.dat\n");
  const std::string make = "cd '" + dir.Path() + "' && make -s";
  Shell(make);
  EXPECT_EQ(ReadFile(dir / "out.d"),
            "out.LB: list.ls in/a.dat in/c$$d.dat\nin/a.dat:\nin/c$$d.dat:\n");
  EXPECT_EQ(Shell(make + " -q; echo $?"), "0\n");
  Shell("sleep 0.01; touch '" + (dir / "in/a.dat") + "'");
  EXPECT_EQ(Shell(make + " -q; echo $?"), "1\n");
  // A deleted input no longer listed: the empty rule keeps make from stopping at it.
  unlink((dir / "in/c$d.dat").c_str());
  dir.Put("list.ls", "in/a.dat\n");
  EXPECT_EQ(Shell(make + " 2>&1; echo $?"), "0\n");
}

// The jobserver's tokens come back after every run, and with none free the link still
// finishes in its own slot.
TEST(BuildStep, JobserverTokensComeBack) {
  TempDir_t dir;
  std::string list;
  for (int i = 0; i < 24; ++i) {
    dir.Put("f" + std::to_string(i) + ".dat", Pattern(64 << 10, i));
    list += "f" + std::to_string(i) + ".dat\n";
  }
  dir.Put("ok.ls", list);
  dir.Put("bad.ls", list + "missing.dat\n");
  ASSERT_EQ(mkfifo((dir / "jobs").c_str(), 0600), 0);
  const int fifo = open((dir / "jobs").c_str(), O_RDWR | O_NONBLOCK);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const std::string fifo_auth = "-j3 --jobserver-auth=fifo:" + (dir / "jobs");
  const std::string fd_auth =
      "-j3 --jobserver-auth=" + std::to_string(fds[0]) + "," + std::to_string(fds[1]);
  const struct {
    const std::string* makeflags;
    int read_fd;
    int write_fd;
    const char* list;
    int tokens;
    int status;
  } cases[] = {{&fifo_auth, fifo, fifo, "ok", 2, 0},  {&fifo_auth, fifo, fifo, "bad", 2, 1},
               {&fd_auth, fds[0], fds[1], "ok", 2, 0}, {&fd_auth, fds[0], fds[1], "bad", 5, 1},
               {&fifo_auth, fifo, fifo, "ok", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.makeflags + " " + c.list);
    for (int i = 0; i < c.tokens; ++i) ASSERT_EQ(write(c.write_fd, "+", 1), 1);
    setenv("MAKEFLAGS", c.makeflags->c_str(), 1);
    ToolRun_t run = RunTool(QOR_LINK_BIN, {c.list}, dir.Path());
    unsetenv("MAKEFLAGS");
    EXPECT_EQ(run.status, c.status) << run.err;
    int back = 0;
    for (char token; read(c.read_fd, &token, 1) == 1;) ++back;
    EXPECT_EQ(back, c.tokens);
  }
  close(fifo);
  close(fds[0]);
  close(fds[1]);
}

// Everything the link writes to a terminal (a pseudo-terminal with aTerm as TERM).
std::string OnTerminal(const std::string& aDir, const char* aTerm) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    setenv("TERM", aTerm, 1);
    if (chdir(aDir.c_str()) == 0) execl(QOR_LINK_BIN, QOR_LINK_BIN, "slow", "-j", "1", nullptr);
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  close(master);
  Finish(child);
  return out;
}

TEST(BuildStep, ProgressOnlyWhereAsked) {
  TempDir_t dir;
  dir.Put("a.dat", "hello");
  dir.Put("list.ls", "a.dat\n");
  dir.Put("slow.ls", "a.dat\na.dat\n");
  const std::string shown = OnTerminal(dir.Path(), "xterm");
  EXPECT_NE(shown.find("\r[1/2] "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[Kslow.LB: 2 entries, "), std::string::npos) << shown;
  EXPECT_EQ(OnTerminal(dir.Path(), "dumb"), "");
  ToolRun_t plain = RunTool(QOR_LINK_BIN, {"list", "--progress"}, dir.Path());
  EXPECT_TRUE(std::regex_match(
      plain.err, std::regex("\\[1/1\\] 100% [0-9.]+ MB/s a\\.dat\n"
                            "list\\.LB: 1 entries, 5 bytes in -> 128 bytes out, [0-9.]+ s\n")))
      << plain.err;
  EXPECT_EQ(Shell("cd '" + dir.Path() + "' && " + QOR_LINK_BIN + " --help >/dev/full; echo $?"),
            "1\n");
}

// Whatever the threads do, -j 4 writes the bytes of -j 1, and fails as -j 1 fails: with the
// message of the first failing line, however many lines fail.
TEST(BuildStep, SameBytesAndFailuresAtAnyJobs) {
  TempDir_t dir;
  std::string list = "%setfilename\n";
  std::string small = list;  // without the two bodies in chunks, for the failing lists
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i) + (i % 3 == 0 ? ".MB" : ".dat");
    // Two bodies large enough to be compressed in chunks; one behind its own name block.
    const size_t size = i == 10 ? (7 << 19) : i == 21 ? (3 << 19) : static_cast<size_t>(i) * 5000;
    const std::string data = Pattern(size, i);
    const std::string own_block = i == 21 ? "old" + Zeros(13) : "";
    dir.Put(name, i % 3 == 0 ? EntryHeader(5, static_cast<uint8_t>(own_block.size()), 0,
                                           static_cast<uint32_t>(16 + own_block.size() + size),
                                           "MDL\0", 0) + own_block + data
                             : data);
    const std::string line =
        name + (i % 4 == 0 ? " nocomp\n" : i % 7 == 0 ? " id=9\n%nosetfilename\n" : "\n");
    list += line;
    if (i != 10 && i != 21) small += line;
  }
  const struct {
    const char* name;
    std::string list;
  } cases[] = {
      {"whole", list},
      {"early", "missing.dat\n" + list},
      {"late", small + "missing.dat\n"},
      {"several", "f1.dat\nf2.dat id=zz\n" + small + "nothere.dat\n%bogus\n"},
      {"directive", small + "%bogus\n" + small},
      // A failure found by a worker (the payload check) comes before a later line's own.
      {"worker", small + "bad.MB\nmissing.dat\n"},
  };
  dir.Put("bad.MB", EntryHeader(5, 1, 0, 30, "MDL\0", 14) + std::string(14, 'g'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Put("list.ls", c.list);
    std::vector<ToolRun_t> runs;
    std::vector<std::string> archives;
    for (const char* jobs : {"1", "4", "7"}) {
      runs.push_back(RunTool(QOR_LINK_BIN, {"list", "-j", jobs}, dir.Path()));
      archives.push_back(ReadFile(dir / "list.LB"));
      unlink((dir / "list.LB").c_str());
    }
    for (size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].status, runs[0].status);
      EXPECT_EQ(runs[i].err, runs[0].err);
      EXPECT_TRUE(archives[i] == archives[0]);
    }
  }
}

}  // namespace
