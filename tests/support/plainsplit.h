// The plain references of the line reader and the tokenizer: a text split at every line feed
// (no line after a final one; carriage returns at a line's end dropped), and a line split into
// words at blanks, tabs, CR and LF, cut at its first NUL and at its first comment character.
#ifndef TESTS_SUPPORT_PLAINSPLIT_H
#define TESTS_SUPPORT_PLAINSPLIT_H

#include <string>
#include <vector>

std::vector<std::string> PlainLines(const std::string& aText);
std::vector<std::string> PlainWords(const std::string& aLine, const std::string& aComments);

#endif
