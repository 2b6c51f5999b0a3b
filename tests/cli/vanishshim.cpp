// An LD_PRELOAD library for the fault-injection tests: once the program opens the file named
// by QOR_VANISH_AFTER, the file named by QOR_VANISH_FILE is removed, so a listed file
// disappears between two lines of a response file at an exactly known point.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

typedef int (*OpenFn_t)(const char*, int, ...);

int OpenThenVanish(const char* aSymbol, const char* aPath, int aFlags, mode_t aMode) {
  OpenFn_t real = reinterpret_cast<OpenFn_t>(dlsym(RTLD_NEXT, aSymbol));
  const int fd = real(aPath, aFlags, aMode);
  const char* after = getenv("QOR_VANISH_AFTER");
  const char* victim = getenv("QOR_VANISH_FILE");
  if (fd >= 0 && after != nullptr && victim != nullptr && strcmp(aPath, after) == 0) {
    unlink(victim);
  }
  return fd;
}

mode_t ModeArgument(int aFlags, va_list aArgs) {
  return (aFlags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(aArgs, int)) : 0;
}

}  // namespace

extern "C" int open(const char* aPath, int aFlags, ...) {
  va_list args;
  va_start(args, aFlags);
  const mode_t mode = ModeArgument(aFlags, args);
  va_end(args);
  return OpenThenVanish("open", aPath, aFlags, mode);
}

extern "C" int open64(const char* aPath, int aFlags, ...) {
  va_list args;
  va_start(args, aFlags);
  const mode_t mode = ModeArgument(aFlags, args);
  va_end(args);
  return OpenThenVanish("open64", aPath, aFlags, mode);
}
