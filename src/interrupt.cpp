#include "src/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

struct Registry_t {
  std::mutex lock;
  std::map<long, std::function<void()>> cleanups;
  long nextId = 0;
};

// Never destroyed: the signal thread may still look at it while the process exits.
Registry_t& TheRegistry() {
  static Registry_t* registry = new Registry_t;
  return *registry;
}

void AddSignals(sigset_t& aSet) {
  sigemptyset(&aSet);
  sigaddset(&aSet, SIGINT);
  sigaddset(&aSet, SIGTERM);
  sigaddset(&aSet, SIGHUP);
}

// Waits for a signal instead of catching it in a handler, so that the clean-ups may lock,
// allocate and call anything; the other threads never see these signals.
void SignalThread() {
  sigset_t set;
  AddSignals(set);
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  Registry_t& registry = TheRegistry();
  // Held until the end: nothing registers or unregisters behind the clean-ups' back.
  registry.lock.lock();
  for (auto& entry : registry.cleanups) entry.second();
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
}

}  // namespace

void QorInterruptInstall() {
  signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  AddSignals(set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  TheRegistry();
  std::thread(SignalThread).detach();
}

qorOnInterrupt_t::qorOnInterrupt_t(std::function<void()> aCleanup,
                                   const std::function<void()>& aMake) {
  Registry_t& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  if (aMake) aMake();
  id = registry.nextId++;
  registry.cleanups.emplace(id, std::move(aCleanup));
}

qorOnInterrupt_t::~qorOnInterrupt_t() {
  Registry_t& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.cleanups.erase(id);
}
