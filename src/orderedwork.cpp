#include "src/orderedwork.h"

#include "src/failure.h"

struct qorOrderedWork_t::Task_t {
  std::function<void()> work;
  std::function<void()> finish;
  PortString_t subject;
  bool done = false;
  bool failed = false;
  PortString_t failure;  // the worker's own last-error string is gone by the time it is raised
};

qorOrderedWork_t::qorOrderedWork_t(qorWorkPool_t& aPool)
    : pool(aPool),
      // One thread finishes each task as soon as it is done, as the serial paths always did.
      windowSize(aPool.Threads() == 1 ? 0 : 2 * static_cast<size_t>(aPool.Threads())) {}

qorOrderedWork_t::~qorOrderedWork_t() {
  std::unique_lock<std::mutex> hold(lock);
  stopping = true;
  finished.wait(hold, [this] { return running == 0; });
}

void qorOrderedWork_t::Add(std::function<void()> aWork, std::function<void()> aFinish,
                           const PortString_t& aSubject) {
  std::shared_ptr<Task_t> task(new Task_t);
  task->work = std::move(aWork);
  task->finish = std::move(aFinish);
  task->subject = aSubject;
  window.push_back(task);
  {
    std::lock_guard<std::mutex> hold(lock);
    ++running;
  }
  pool.Submit([this, task] {
    bool skip;
    {
      std::lock_guard<std::mutex> hold(lock);
      skip = stopping;  // a failure is on its way out: work that nobody will finish is wasted
    }
    bool failed = false;
    PortString_t failure;
    try {
      if (!skip) task->work();
    } catch (...) {
      failed = true;
      failure = QorFailureText(task->subject);
    }
    std::lock_guard<std::mutex> hold(lock);
    task->failed = failed;
    task->failure = failure;
    task->done = true;
    --running;
    finished.notify_all();
  });
  while (window.size() > windowSize) FinishFront();
}

void qorOrderedWork_t::Drain() {
  while (!window.empty()) FinishFront();
}

void qorOrderedWork_t::FinishFront() {
  std::shared_ptr<Task_t> task = window.front();
  {
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&task] { return task->done; });
  }
  if (task->failed) throw task->failure;
  window.pop_front();
  task->finish();
}
