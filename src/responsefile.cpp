/*
 * Reads a response file in two ways. CountListedFiles makes a pass that only counts file lines and
 * sums the current sizes of the files they name. ReadResponseFile applies '%' directives to the
 * directive state and turns every other non-empty line into an opened, prepared entry. It hands
 * those entries to the pipeline in list order. Both passes strip the same comment characters. Any
 * failure in the main loop drains the pipeline before it propagates.
 */
#include "src/responsefile.h"

#include <sys/stat.h>

#include <climits>
#include <memory>

#include "port/src/error.h"
#include "port/src/filestream.h"
#include "src/entrywriter.h"
#include "src/failure.h"
#include "src/linkoptions.h"

namespace {

void ApplyDirective(const PortString_t& first_word, const char* resp_name_p,
                    qorDirectiveState_t& state) {
  // The leading '%' is dropped, and directive words are matched without regard to case.
  PortString_t word(first_word.c_str() + 1);
  if (CaseCompare(word, "compress") == 0 || CaseCompare(word, "comp") == 0) {
    state.comp_default = true;
  } else if (CaseCompare(word, "nocompress") == 0 || CaseCompare(word, "nocomp") == 0) {
    state.comp_default = false;
  } else if (CaseCompare(word, "setfilename") == 0) {
    state.fname_default = true;
  } else if (CaseCompare(word, "nosetfilename") == 0) {
    state.fname_default = false;
  } else if (CaseCompare(word, "noendrecord") == 0) {
    state.no_end_rec = true;
  } else {
    // The failure is thrown as a PortString_t, the same type ReadResponseFile rethrows after
    // draining.
    throw PortString_t::Format("%s:%d: unknow directive %s.", resp_name_p, state.line_num,
                               first_word.c_str());
  }
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const int kWarnedWordMax = 64;  // a longer word is shown cut, so one line stays readable

// Stored lists rely on unknown words being ignored; a warning still shows a typo.
PortString_t UnknownWordWarnings(const PortStringToken_t& token, const char* resp_name_p,
                                 int line_num) {
  PortString_t warnings;
  // Word 0 is the file name; each later word that IsOptionWord does not know adds one warning
  // line, and lines are joined by newlines.
  for (int i = 1; i < token.count(); ++i) {
    const PortString_t& word = token.get(i);
    if (IsOptionWord(word)) continue;
    if (warnings.GetLength() > 0) warnings += "\n";
    const bool cut = word.GetLength() > kWarnedWordMax;
    // A word of 100 characters shows only its first 64, followed by "...".
    warnings += PortString_t::Format("Warning : %s:%d: unknown option word %s%s ignored.",
                                     resp_name_p, line_num,
                                     word.Substr(0, kWarnedWordMax).c_str(), cut ? "..." : "");
  }
  return warnings;
}

std::unique_ptr<qorEntry_t> MakeEntry(PortStringToken_t& token,
                                      const qorResponseContext_t& context,
                                      const qorDirectiveState_t& state) {
  std::unique_ptr<qorEntry_t> entry(new qorEntry_t);
  entry->srcName.Set(token.get(0));
  entry->mergeMode = QorMergeModeOfExt(entry->srcName.GetExtName());
  PortFileStream_t* file = new PortFileStream_t;
  entry->src.reset(file);
  file->ReadOpen(entry->srcName.GetFilename());
  // Copying the archive into itself would read what this very run is writing.
  if (context.archive.IsSameAs(qorFileIdentity_t(*file))) file->Error(kPortErrOpen);
  if (context.inputs != nullptr) context.inputs->push_back(entry->srcName.GetFilename());
  // Warnings are built before the erase below, while the option words still sit at positions 1 and
  // later.
  entry->warning = UnknownWordWarnings(token, context.resp_name_p, state.line_num);
  // The file name is removed so that PrepareEntry sees only the option words.
  token.erase(0);
  PrepareEntry(*entry, token, state.comp_default, state.fname_default);
  return entry;
}

PortString_t ReadLine(PortStringReader_t& reader, const PortFilename_t& resp_name) {
  try {
    return reader.gets();
  } catch (...) {
    // A failure while reading a line is rethrown as the failure text QorFailureText gives for the
    // response file's name.
    throw QorFailureText(resp_name.GetFilename());
  }
}

}  // namespace

int CountListedFiles(PortStream_t& aStrm, const PortFilename_t& aRespName, int64_t& aBytes) {
  PortStringReader_t reader(&aStrm);
  PortStringToken_t token;
  token.setCommentChar(kQorCommentChars);
  int entries = 0;
  aBytes = 0;
  while (!reader.eof()) {
    // Blank and comment-only lines parse to no words, and directive lines start with '%'; neither
    // is counted.
    if (token.parse(ReadLine(reader, aRespName)) == 0 || token.get(0)[0] == '%') continue;
    ++entries;
    struct stat info;
    // A file that cannot be stat'ed still counts as an entry but adds no bytes.
    if (stat(PortFilename_t(token.get(0)).GetFilename().c_str(), &info) == 0) {
      aBytes += info.st_size;
    }
  }
  return entries;
}

void ReadResponseFile(PortStringReader_t& reader, PortStringToken_t& token,
                      const qorResponseContext_t& context, qorDirectiveState_t& state,
                      qorLinkPipeline_t& pipeline) {
  while (!reader.eof()) {
    // Incremented before the read, so line_num is the 1-based number of the line being handled,
    // blank lines included.
    ++state.line_num;
    try {
      PortString_t line = ReadLine(reader, context.resp_name);
      // Editors that save UTF-8 with a byte order mark put it before the first word.
      if (state.line_num == 1 && Compare(line, kByteOrderMark, 3) == 0) {
        line = line.Substr(3, INT_MAX);
      }
      if (token.parse(line) == 0) continue;
      if (token.get(0)[0] == '%') {
        ApplyDirective(token.get(0), context.resp_name_p, state);
      } else {
        pipeline.Add(MakeEntry(token, context, state));
      }
    } catch (...) {
      // An earlier entry still on its way may have failed too; its failure comes first.
      const PortString_t failure = QorFailureText();
      // If Drain throws, that failure propagates and the saved one is dropped; otherwise the saved
      // text is rethrown.
      pipeline.Drain();
      throw failure;
    }
  }
}
