/*
 * Rethrows the current exception and maps each kind to one line, prefixing aSubject only for
 * memory and unknown failures. QorFlushStdout checks both the flush and the stream's error flag.
 */
#include "src/failure.h"

#include <cstdio>
#include <exception>
#include <new>

#include "port/src/error.h"

PortString_t QorFailureText(const PortString_t& aSubject) {
  try {
    // A bare throw with no active exception calls std::terminate, hence catch blocks only.
    throw;
  } catch (const PortString_t& text) {
    return text;
  } catch (const char* text) {
    // A string body that could not be made raises the bare table text.
    return PortErrorGetMsg(kPortErrMemory) == text ? aSubject + text : PortString_t(text);
  } catch (const std::bad_alloc&) {
    return aSubject + PortErrorGetMsg(kPortErrMemory);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return aSubject + PortErrorGetMsg(kPortErrUnknown);
  }
}

bool QorFlushStdout() { return fflush(stdout) == 0 && ferror(stdout) == 0; }
