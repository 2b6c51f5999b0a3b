/*
 * Takes the option words of a file line out of a PortStringToken_t, and derives a plain file's
 * magic code and merge mode from its extension. The two on/off switches share CheckOptSwitch,
 * which throws on a second switch word, while id= takes only the first match.
 */
#include "src/linkoptions.h"

#include <cctype>

#include "port/src/string.h"

namespace {

const char kUserIdPrefix[] = "id=";
// The length of kUserIdPrefix without its terminator, for prefix comparison.
const int kUserIdPrefixLength = 3;

bool IsAnyOf(const PortString_t& word, const char* first, const char* second) {
  return CaseCompare(word, first) == 0 || CaseCompare(word, second) == 0;
}

// The two switches share one rule: at most one of their words per line, whichever it is,
// so that a line never silently says both.
bool CheckOptSwitch(PortStringToken_t& token, bool value, const char* on_word,
                    const char* on_short, const char* off_word, const char* off_short,
                    const char* duplicate_text) {
  bool seen = false;
  int i = 0;
  // i is not advanced after an erase, because the next word moves into slot i.
  while (i < token.count()) {
    const PortString_t& word = token.get(i);
    bool is_on = IsAnyOf(word, on_word, on_short);
    if (!is_on && !IsAnyOf(word, off_word, off_short)) {
      ++i;
      continue;
    }
    // A const char* is thrown; QorFailureText gives it back as the text.
    if (seen) throw duplicate_text;
    seen = true;
    // value is the caller's default copied in, and it is returned unchanged when no switch word
    // appears.
    value = is_on;
    token.erase(i);
  }
  return value;
}

}  // namespace

bool CheckOptUserId(PortStringToken_t& token, int& id) {
  for (int i = 0; i < token.count(); ++i) {
    const PortString_t& word = token.get(i);
    if (CaseCompare(word, kUserIdPrefix, kUserIdPrefixLength) != 0) continue;
    bool failed = false;
    // The number starts after the prefix: "ID=12" gives 12.
    int value = PortString_t(word.c_str() + kUserIdPrefixLength).ToInt(&failed);
    if (failed) throw PortString_t::Format("Error : option %s\n", word.c_str());
    token.erase(i);
    id = value;
    return true;
  }
  return false;
}

bool CheckOptCompress(PortStringToken_t& token, bool comp) {
  return CheckOptSwitch(token, comp, "compress", "comp", "nocompress", "nocomp",
                        "Error : duplicate compress-options.");
}

bool CheckOptSetFileName(PortStringToken_t& token, bool opt_value) {
  // Both short forms equal the long ones, so "setfilename" twice is also a duplicate.
  return CheckOptSwitch(token, opt_value, "setfilename", "setfilename", "nosetfilename",
                        "nosetfilename", "Error : duplicate setfilename-options.");
}

bool IsOptionWord(const PortString_t& word) {
  return CaseCompare(word, kUserIdPrefix, kUserIdPrefixLength) == 0 ||
         IsAnyOf(word, "compress", "comp") || IsAnyOf(word, "nocompress", "nocomp") ||
         IsAnyOf(word, "setfilename", "nosetfilename");
}

uint32_t QorMagicCodeOfExt(const PortString_t& aExt) {
  const int magic_length = 4;
  uint32_t magic = 0;
  // i + 1 skips the dot: ".pb" gives 'P' | 'B' << 8 = 0x4250, and the upper two bytes stay zero.
  for (int i = 0; i < magic_length && i + 1 < aExt.GetLength(); ++i) {
    uint32_t ch = static_cast<unsigned char>(toupper(static_cast<unsigned char>(aExt[i + 1])));
    magic |= ch << (8 * i);
  }
  return magic;
}

int QorMergeModeOfExt(const PortString_t& aExt) {
  static const struct {
    const char* ext;
    int mode;
  } kModes[] = {{".PB", kQorMergeArchive}, {".MB", kQorMergeOwnHeader}, {".TB", kQorMergeRaw},
                 {".AB", kQorMergeOwnHeader}, {".TMX", kQorMergeOwnHeader}};
  for (const auto& m : kModes) {
    // An empty or unlisted extension falls through to kQorMergePlain.
    if (CaseCompare(aExt, m.ext) == 0) return m.mode;
  }
  return kQorMergePlain;
}
