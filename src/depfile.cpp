/*
 * Builds a depfile's text: Escaped spells one name for make, and QorDepfileText writes the
 * target's rule, wrapping it at 76 columns, then an empty rule for each distinct input.
 */
#include "src/depfile.h"

#include <set>
#include <string>

namespace {

const int kLineWidth = 76;  // as gcc wraps its rules

std::string Escaped(const PortString_t& aDepfile, const PortString_t& aName) {
  std::string out;
  int backslashes = 0;  // the run of backslashes just written
  for (int i = 0; i < aName.GetLength(); ++i) {
    const char ch = aName[i];
    if (ch == '\n' || ch == '\r' || ch == '\t') {
      throw PortString_t::Format("%s: %s cannot be written in a depfile (it holds a line break "
                                 "or a tab).", aDepfile.c_str(), aName.c_str());
    }
    if (ch == ' ') out.append(static_cast<size_t>(backslashes) + 1, '\\');
    if (ch == '#') out += '\\';
    if (ch == '$') out += '$';
    out += ch;
    backslashes = ch == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

}  // namespace

PortString_t QorDepfileText(const PortString_t& aDepfile, const PortString_t& aTarget,
                            const PortString_t& aResponseFile,
                            const std::vector<PortString_t>& aInputs) {
  std::string rule = Escaped(aDepfile, aTarget) + ":";
  int column = static_cast<int>(rule.size());
  std::vector<std::string> inputs;
  std::set<std::string> seen;
  const auto add = [&](const std::string& aWord) {
    // A word that would pass column 76 starts a new continued line: at column 70, a word of 10
    // characters gives 70 + 1 + 10 = 81, so the line is broken first.
    if (column + 1 + static_cast<int>(aWord.size()) > kLineWidth && column > 0) {
      rule += " \\\n";
      column = 0;
    }
    rule += " " + aWord;
    column += 1 + static_cast<int>(aWord.size());
  };
  add(Escaped(aDepfile, aResponseFile));
  // The response file counts as seen, so an input of the same name is neither listed twice nor
  // given an empty rule.
  seen.insert(aResponseFile.c_str());
  for (const PortString_t& input : aInputs) {
    if (!seen.insert(input.c_str()).second) continue;
    inputs.push_back(Escaped(aDepfile, input));
    add(inputs.back());
  }
  rule += "\n";
  // Only the inputs get empty rules; the response file gets none.
  for (const std::string& input : inputs) rule += input + ":\n";
  return PortString_t(rule.c_str(), static_cast<int>(rule.size()));
}
