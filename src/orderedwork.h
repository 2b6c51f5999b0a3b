// qorOrderedWork_t: runs tasks on a pool's workers and finishes each on the caller's thread,
// strictly in the order they were added. At most two tasks per worker wait between the two,
// so memory stays bounded however many are added. Failures are deterministic: whatever
// finished first, the failure of the earliest task is the one raised, with its own text.
#ifndef QOR_ORDEREDWORK_H
#define QOR_ORDEREDWORK_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "port/src/string.h"
#include "src/workpool.h"

class qorOrderedWork_t {
 public:
  explicit qorOrderedWork_t(qorWorkPool_t& aPool);
  // Tasks not started yet are skipped; running ones end first. Nothing more is finished.
  ~qorOrderedWork_t();
  qorOrderedWork_t(const qorOrderedWork_t&) = delete;
  qorOrderedWork_t& operator=(const qorOrderedWork_t&) = delete;

  // aWork runs on a worker and owns what it touches until it ends; aFinish runs later on this
  // thread and sees everything aWork did. When aWork raises, its text (QorFailureText of
  // aSubject) is raised in aFinish's place. Add may finish earlier tasks (and raise) first.
  void Add(std::function<void()> aWork, std::function<void()> aFinish,
           const PortString_t& aSubject = PortString_t());
  // Finishes every task added so far, raising the first failure among them.
  void Drain();

 private:
  struct Task_t;
  void FinishFront();

  qorWorkPool_t& pool;
  const size_t windowSize;
  std::deque<std::shared_ptr<Task_t>> window;
  std::mutex lock;
  std::condition_variable finished;
  int running = 0;  // tasks handed to the pool and not ended
  bool stopping = false;
};

#endif
