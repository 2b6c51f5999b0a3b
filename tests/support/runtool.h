// RunTool: one run of a built program in a directory, with its exit status and both outputs,
// for the tests of what the programs do as processes (signals, races, devices, limits) that
// the command-line cases cannot express.
#ifndef TESTS_SUPPORT_RUNTOOL_H
#define TESTS_SUPPORT_RUNTOOL_H

#include <string>
#include <vector>

struct ToolRun_t {
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs aProgram with aArgs in aCwd, standard input empty; throws std::runtime_error when it
// cannot be started.
ToolRun_t RunTool(const std::string& aProgram, const std::vector<std::string>& aArgs,
                  const std::string& aCwd);

#endif
