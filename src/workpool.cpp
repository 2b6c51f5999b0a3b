/*
 * Runs submitted tasks on worker threads that share one locked queue, front first, or inline on
 * the caller when there is one thread. With a jobserver, every worker but index 0 holds a token
 * per task. The destructor's stop flag and Cancel end all workers and drop queued tasks.
 */
#include "src/workpool.h"

#include <sched.h>

#include <cstdlib>

#include "src/jobserver.h"

qorWorkPool_t::qorWorkPool_t(int aThreads, qorJobserver_t* aJobserver)
    : threads(aThreads < 1 ? 1 : aThreads), jobserver(aJobserver) {
  if (threads == 1) return;
  for (int i = 0; i < threads; ++i) workers.emplace_back(&qorWorkPool_t::Work, this, i);
}

qorWorkPool_t::~qorWorkPool_t() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  wake.notify_all();
  // Cancel lets a worker blocked in Acquire come back with a negative token, so the joins below
  // cannot wait on make.
  if (jobserver != nullptr) jobserver->Cancel();
  for (std::thread& worker : workers) worker.join();
}

void qorWorkPool_t::Submit(std::function<void()> aTask) {
  if (threads == 1) {
    aTask();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    tasks.push_back(std::move(aTask));
  }
  wake.notify_one();
}

void qorWorkPool_t::Work(int aIndex) {
  // The first worker runs in the job's own slot; the others need one from make each.
  const bool needs_token = jobserver != nullptr && aIndex > 0;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return stopping || !tasks.empty(); });
      if (stopping) return;
    }
    // The token is taken outside the lock, so a worker waiting on make never blocks Submit. The
    // queue is checked again afterwards because another worker may have emptied it meanwhile.
    const int token = needs_token ? jobserver->Acquire() : 0;
    if (token < 0) return;  // cancelled, or make's pipe is gone: the others carry on
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!stopping && !tasks.empty()) {
        task = std::move(tasks.front());
        tasks.pop_front();
      }
    }
    if (task) task();
    if (needs_token) jobserver->Release(token);
  }
}

int QorAvailableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool QorParseJobs(const char* aText, int& aJobs) {
  char* end = nullptr;
  const long value = strtol(aText, &end, 10);
  // Empty text is tested apart because strtol then leaves end on aText's terminating zero.
  if (*aText == '\0' || *end != '\0' || value < 1 || value > 4096) return false;
  aJobs = static_cast<int>(value);
  return true;
}
