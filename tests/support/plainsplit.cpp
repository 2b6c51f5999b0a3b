/*
 * Splits text into lines and lines into words with the standard string searches, as reference
 * results for the line reader and tokenizer tests.
 */
#include "tests/support/plainsplit.h"

namespace {
const char kSeparators[] = " \t\r\n";
}  // namespace

std::vector<std::string> PlainLines(const std::string& aText) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < aText.size();) {
    size_t end = aText.find('\n', from);
    if (end == std::string::npos) end = aText.size();
    std::string line = aText.substr(from, end - from);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // Stepping past a final line feed ends the loop, so no empty line follows it.
    from = end + 1;
  }
  return lines;
}

std::vector<std::string> PlainWords(const std::string& aLine, const std::string& aComments) {
  // find gives npos when there is no NUL, and substr then keeps the whole line.
  std::string text = aLine.substr(0, aLine.find('\0'));
  // A separator given as a comment character still only separates.
  for (size_t at = 0; at < text.size(); ++at) {
    if (aComments.find(text[at]) != std::string::npos &&
        std::string(kSeparators).find(text[at]) == std::string::npos) {
      // Cutting here also ends the loop, since at now reaches the size.
      text.resize(at);
    }
  }
  std::vector<std::string> words;
  for (size_t at = text.find_first_not_of(kSeparators); at != std::string::npos;) {
    const size_t end = text.find_first_of(kSeparators, at);
    words.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(kSeparators, end);
  }
  return words;
}
