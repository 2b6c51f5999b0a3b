/*
 * Finds make's jobserver in MAKEFLAGS, opening the named fifo or reopening make's descriptors, and
 * hands out tokens. Acquire polls the token pipe together with a private wake pipe and records
 * each byte it reads in held; Release writes a held byte back. Cancel fills the wake pipe, which
 * nothing drains, so each later poll returns at once. ReturnHeld writes back whatever is still
 * held, from the interrupt clean-up or the destructor.
 */
#include "src/jobserver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/interrupt.h"

namespace {

// The value of the last "--jobserver-auth=" (or older "--jobserver-fds=") word.
std::string AuthValue(const char* aMakeflags) {
  std::string value;
  const std::string flags = aMakeflags;
  size_t pos = 0;
  while (pos < flags.size()) {
    // find gives npos when no space follows, and min clamps it to the end.
    const size_t end = std::min(flags.find(' ', pos), flags.size());
    const std::string word = flags.substr(pos, end - pos);
    for (const char* key : {"--jobserver-auth=", "--jobserver-fds="}) {
      // A later match overwrites an earlier one: "--jobserver-fds=3,4 --jobserver-auth=5,6" gives
      // "5,6".
      if (word.compare(0, strlen(key), key) == 0) value = word.substr(strlen(key));
    }
    pos = end + 1;
  }
  return value;
}

// F_GETFD fails with EBADF on a closed descriptor.
bool IsOpen(int aFd) { return aFd >= 0 && fcntl(aFd, F_GETFD) != -1; }

}  // namespace

std::unique_ptr<qorJobserver_t> qorJobserver_t::FromMakeflags(const char* aMakeflags) {
  if (aMakeflags == nullptr) return nullptr;
  const std::string auth = AuthValue(aMakeflags);
  int read_fd = -1;
  int write_fd = -1;
  if (auth.compare(0, 5, "fifo:") == 0) {
    const std::string path = auth.substr(5);
    read_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // With a reader already open, opening the fifo for writing does not wait.
    if (read_fd >= 0) write_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    int r = -1;
    int w = -1;
    if (sscanf(auth.c_str(), "%d,%d", &r, &w) != 2 || !IsOpen(r) || !IsOpen(w)) return nullptr;
    // A description of our own, so that waiting without blocking never changes make's.
    read_fd = open(("/proc/self/fd/" + std::to_string(r)).c_str(),
                   O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    write_fd = fcntl(w, F_DUPFD_CLOEXEC, 0);
  }
  if (read_fd < 0 || write_fd < 0) {
    if (read_fd >= 0) close(read_fd);
    if (write_fd >= 0) close(write_fd);
    return nullptr;
  }
  return std::unique_ptr<qorJobserver_t>(new qorJobserver_t(read_fd, write_fd));
}

qorJobserver_t::qorJobserver_t(int aReadFd, int aWriteFd)
    : readFd(aReadFd), writeFd(aWriteFd), wakeRead(-1), wakeWrite(-1) {
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
  onInterrupt.reset(new qorOnInterrupt_t([this] { ReturnHeld(); }));
}

qorJobserver_t::~qorJobserver_t() {
  // Unregistered first, so the signal thread never writes through descriptors closed below.
  onInterrupt.reset();
  ReturnHeld();
  for (int fd : {readFd, writeFd, wakeRead, wakeWrite}) {
    if (fd >= 0) close(fd);
  }
}

int qorJobserver_t::Acquire() {
  for (;;) {
    pollfd fds[2] = {{readFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The wake pipe is checked before reading, so a cancelled waiter takes no token even when one
    // is ready.
    if (fds[1].revents != 0) return -1;
    unsigned char token;
    const ssize_t got = read(readFd, &token, 1);
    if (got == 1) {
      std::lock_guard<std::mutex> hold(lock);
      held.push_back(token);
      return token;
    }
    // Another client was quicker (EAGAIN): wait again. A closed pipe gives no more tokens.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
  }
}

void qorJobserver_t::Release(int aToken) {
  std::lock_guard<std::mutex> hold(lock);
  // A token not in held, such as -1 or one already written back by ReturnHeld, is ignored, so no
  // byte goes back twice.
  const auto it = std::find(held.begin(), held.end(), static_cast<unsigned char>(aToken));
  if (it == held.end()) return;
  held.erase(it);
  const unsigned char token = static_cast<unsigned char>(aToken);
  while (write(writeFd, &token, 1) < 0 && errno == EINTR) {
  }
}

void qorJobserver_t::Cancel() {
  const unsigned char wake = 0;
  if (write(wakeWrite, &wake, 1) < 0) {
    // A full wake pipe is already readable: every waiter sees it either way.
  }
}

void qorJobserver_t::ReturnHeld() {
  std::lock_guard<std::mutex> hold(lock);
  // Holding lock keeps Acquire and Release from changing held meanwhile.
  for (unsigned char token : held) {
    while (write(writeFd, &token, 1) < 0 && errno == EINTR) {
    }
  }
  held.clear();
}
