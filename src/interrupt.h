// What an interrupted run leaves behind: nothing of its own. SIGINT, SIGTERM and SIGHUP are
// taken by one thread, which runs every clean-up registered at that moment (removing temporary
// files, returning jobserver tokens) and then lets the same signal end the process, so the
// exit status is the usual 128 + signal. SIGPIPE is ignored: a write to a pipe whose reader
// went away fails with EPIPE and is reported like any other write error.
#ifndef QOR_INTERRUPT_H
#define QOR_INTERRUPT_H

#include <functional>

// Call first in main, before any other thread exists (threads inherit the blocked signals).
void QorInterruptInstall();

// Keeps aCleanup registered for its lifetime. The clean-up runs on the signal thread while the
// other threads go on, so it must only touch what stays valid while it is registered. aMake,
// when given, runs under the same lock as the clean-ups, so a signal finds either nothing made
// or its clean-up in place (a temporary file created and registered as one step).
class qorOnInterrupt_t {
 public:
  explicit qorOnInterrupt_t(std::function<void()> aCleanup,
                            const std::function<void()>& aMake = nullptr);
  ~qorOnInterrupt_t();
  qorOnInterrupt_t(const qorOnInterrupt_t&) = delete;
  qorOnInterrupt_t& operator=(const qorOnInterrupt_t&) = delete;

 private:
  long id;
};

#endif
