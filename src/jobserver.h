// qorJobserver_t: a client of GNU make's jobserver, so that "make -jN" running several links
// never runs more than N compressing threads in all. Every job owns one implicit slot; each
// further thread holds one token (a byte read from make's pipe) while it works and writes the
// same byte back after. Tokens still held when a signal ends the run are written back too.
#ifndef QOR_JOBSERVER_H
#define QOR_JOBSERVER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class qorOnInterrupt_t;

class qorJobserver_t {
 public:
  // The jobserver that aMakeflags names (--jobserver-auth=fifo:PATH, or R,W descriptors in
  // --jobserver-auth= or --jobserver-fds=), or null when it names none, or names descriptors
  // that are not open in this process (make did not pass them: behave as without one).
  static std::unique_ptr<qorJobserver_t> FromMakeflags(const char* aMakeflags);
  ~qorJobserver_t();
  qorJobserver_t(const qorJobserver_t&) = delete;
  qorJobserver_t& operator=(const qorJobserver_t&) = delete;

  // Waits for a token and returns it; -1 when Cancel() was called meanwhile (or the pipe
  // failed), and then nothing is held.
  int Acquire();
  void Release(int aToken);
  // Wakes every Acquire waiting now or later, for a pool that is shutting down.
  void Cancel();

 private:
  qorJobserver_t(int aReadFd, int aWriteFd);
  void ReturnHeld();

  int readFd;   // our own non-blocking open of make's pipe
  int writeFd;
  int wakeRead;
  int wakeWrite;
  std::mutex lock;
  std::vector<unsigned char> held;  // tokens out now, written back on interrupt
  std::unique_ptr<qorOnInterrupt_t> onInterrupt;
};

#endif
