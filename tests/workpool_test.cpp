// The worker pool under make's jobserver: every worker beyond the first runs only while it
// holds a token, every token goes back, and descriptors make did not pass mean no jobserver.
#include "src/workpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "src/jobserver.h"

namespace {

TEST(WorkPool, ThreadsBeyondTheFirstHoldTokens) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "++", 2), 2);
  const std::string flags =
      "-j3 --jobserver-auth=" + std::to_string(fds[0]) + "," + std::to_string(fds[1]);
  std::unique_ptr<qorJobserver_t> jobserver = qorJobserver_t::FromMakeflags(flags.c_str());
  ASSERT_NE(jobserver, nullptr);
  std::atomic<int> running(0);
  std::atomic<int> most(0);
  std::atomic<int> done(0);
  {
    qorWorkPool_t pool(5, jobserver.get());
    for (int i = 0; i < 60; ++i) {
      pool.Submit([&] {
        const int now = ++running;
        int seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        ++done;
      });
    }
    while (done < 60) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LE(most, 3) << "one implicit slot and two tokens";
  EXPECT_GE(most, 2) << "the tokens were used";
  // Back after each task, not only when the jobserver client goes.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char back[8];
  EXPECT_EQ(read(fds[0], back, sizeof back), 2);
  jobserver.reset();
  close(fds[0]);
  close(fds[1]);
}

TEST(WorkPool, JobserverOnlyWhenMakePassedIt) {
  const int unused = dup(0);
  close(unused);
  const std::string closed = "--jobserver-auth=" + std::to_string(unused) + "," +
                             std::to_string(unused);
  for (const char* flags : {"", "-j4", "--jobserver-auth=fifo:/nonexistent/fifo",
                            closed.c_str(), "--jobserver-fds=x"}) {
    EXPECT_EQ(qorJobserver_t::FromMakeflags(flags), nullptr) << flags;
  }
  EXPECT_EQ(qorJobserver_t::FromMakeflags(nullptr), nullptr);
  EXPECT_NE(qorJobserver_t::FromMakeflags("-j --jobserver-fds=0,1 -l"), nullptr);
}

}  // namespace
