/*
 * Starts a program in a child process with stdin from /dev/null and stdout and stderr captured in
 * files of a temporary directory. It waits for the child and returns the exit status with both
 * outputs.
 */
#include "tests/support/runtool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/tempdir.h"

ToolRun_t RunTool(const std::string& aProgram, const std::vector<std::string>& aArgs,
                  const std::string& aCwd) {
  TempDir_t capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  std::vector<char*> argv{const_cast<char*>(aProgram.c_str())};
  for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Flushes every C stdio stream so buffered output is not written a second time by the child.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // 126 reports that the child could not set up its files or directory, and 127 below that execv
    // failed.
    if (in < 0 || out < 0 || err < 0 || chdir(aCwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(aProgram.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  if (child < 0 || waitpid(child, &wait_status, 0) != child) {
    throw std::runtime_error("cannot run " + aProgram);
  }
  // A child killed by a signal reports 128 plus the signal number, for example 137 for signal 9.
  return ToolRun_t{WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status),
                   ReadFile(out_path), ReadFile(err_path)};
}
