// qorWorkPool_t: worker threads that take tasks in the order they were submitted. With a
// single thread nothing runs in the background: Submit runs the task there and then, so the
// serial path stays what it always was. With a jobserver, every worker but the first holds a
// token while it runs a task.
#ifndef QOR_WORKPOOL_H
#define QOR_WORKPOOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class qorJobserver_t;

class qorWorkPool_t {
 public:
  // aJobserver (may be null) must outlive the pool.
  qorWorkPool_t(int aThreads, qorJobserver_t* aJobserver);
  // Tasks not started yet are dropped; running ones end first.
  ~qorWorkPool_t();
  qorWorkPool_t(const qorWorkPool_t&) = delete;
  qorWorkPool_t& operator=(const qorWorkPool_t&) = delete;

  int Threads() const { return threads; }
  // A task must not throw.
  void Submit(std::function<void()> aTask);

 private:
  void Work(int aIndex);

  const int threads;
  qorJobserver_t* const jobserver;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::vector<std::thread> workers;
};

// The CPUs this process may run on (sched_getaffinity), at least 1.
int QorAvailableCpus();

// A thread count given on a command line: a whole decimal number from 1 to 4096, nothing
// else. False (aJobs untouched) for anything else.
bool QorParseJobs(const char* aText, int& aJobs);

#endif
