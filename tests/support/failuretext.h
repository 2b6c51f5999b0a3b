// FailureText: runs a callable and returns the text it failed with, the way the tools report
// failures (a const char*, a PortString_t or a std::exception), or "<nothing raised>".
#ifndef TESTS_SUPPORT_FAILURETEXT_H
#define TESTS_SUPPORT_FAILURETEXT_H

#include <exception>
#include <string>

#include "port/src/string.h"

template <typename Callable>
std::string FailureText(Callable aCall) {
  try {
    aCall();
  } catch (const PortString_t& text) {
    return std::string(text.c_str(), text.GetLength());
  } catch (const char* text) {
    return text;
  } catch (const std::exception& e) {
    return std::string("std::exception ") + e.what();
  }
  return "<nothing raised>";
}

#endif
