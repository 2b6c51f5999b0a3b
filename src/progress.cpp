/*
 * Reports a link's progress. ModeFor picks a mode, Start records the expected totals, and
 * EntryWritten counts each written entry and throttles redraws. Draw formats one line with counts,
 * percentage and throughput. Finish clears that line and prints a summary. Bytes are summed by
 * calling stat on each source as it is written, so the percentage compares current sizes against
 * the totals given to Start. Warn, Finish and the destructor call Abandon first, so their text
 * never shares a row with the progress line.
 */
#include "src/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "src/entrywriter.h"

namespace {

const double kTerminalEvery = 0.2;  // seconds between redraws: five a second at most
const double kPlainEvery = 1.0;
const int kDefaultWidth = 80;

int TerminalWidth(FILE* aOut) {
  winsize size;
  // TIOCGWINSZ fails when out is not a terminal, and a column count of zero is treated the same
  // way: both give 80 columns.
  if (ioctl(fileno(aOut), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

}  // namespace

qorProgress_t::Mode_t qorProgress_t::ModeFor(bool aQuiet, bool aForce, FILE* aOut) {
  if (aQuiet) return kQuiet;
  // Forced progress on a pipe or file gets plain lines; on a terminal it falls through, so a
  // terminal still gets the redrawn line unless TERM is "dumb".
  if (aForce && !isatty(fileno(aOut))) return kPlain;
  const char* term = getenv("TERM");
  if (isatty(fileno(aOut)) && (term == nullptr || strcmp(term, "dumb") != 0)) return kTerminal;
  // A dumb terminal or a non-terminal gets plain lines only with --progress, otherwise nothing but
  // warnings.
  return aForce ? kPlain : kSilent;
}

qorProgress_t::qorProgress_t(Mode_t aMode, FILE* aOut)
    : mode(aMode), out(aOut), started(std::chrono::steady_clock::now()), drawn(false) {}

double qorProgress_t::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void qorProgress_t::Start(int aEntries, int64_t aBytes) {
  entries = aEntries;
  bytes = aBytes;
}

void qorProgress_t::Warn(const PortString_t& aText) {
  if (mode == kQuiet) return;
  Abandon();
  fprintf(out, "%s\n", aText.c_str());
}

void qorProgress_t::EntryWritten(const qorEntry_t& aEntry) {
  ++entriesDone;
  // The entry is counted before the mode check; the stat below runs only when progress is shown.
  if (!Shows()) return;
  struct stat info;
  // A source that can no longer be stat'ed adds nothing, so the percentage can end below 100.
  if (stat(aEntry.srcName.GetFilename().c_str(), &info) == 0) bytesDone += info.st_size;
  // The first entry is shown at once, later ones at most a few times a second.
  const auto now = std::chrono::steady_clock::now();
  const double since = std::chrono::duration<double>(now - lastDraw).count();
  if (drawn && since < (mode == kTerminal ? kTerminalEvery : kPlainEvery)) return;
  drawn = true;
  lastDraw = now;
  Draw(aEntry.srcName.GetFilename());
}

void qorProgress_t::Draw(const PortString_t& aCurrent) {
  const double seconds = Seconds();
  // Integer percentage: 50 MB done of 200 MB gives 25; with no bytes expected it shows 100.
  const int percent = bytes > 0 ? static_cast<int>(100 * bytesDone / bytes) : 100;
  // Decimal megabytes per second, measured from construction rather than from Start.
  const double rate = seconds > 0 ? bytesDone / seconds / 1e6 : 0.0;
  PortString_t line = PortString_t::Format("[%d/%d] %3d%% %.1f MB/s %s", entriesDone, entries,
                                           percent, rate, aCurrent.c_str());
  if (mode == kPlain) {
    fprintf(out, "%s\n", line.c_str());
    return;
  }
  // One terminal row: a longer line would wrap and never be erased by the next "\r".
  const int width = TerminalWidth(out) - 1;
  if (line.GetLength() > width) line = line.Substr(0, width);
  // "\r" returns to column 0 and "\033[K" erases whatever a longer earlier line left to the right.
  fprintf(out, "\r%s\033[K", line.c_str());
  fflush(out);
  lineShown = true;
}

void qorProgress_t::Abandon() {
  if (!lineShown) return;
  fputs("\r\033[K", out);
  lineShown = false;
}

void qorProgress_t::Finish(const PortString_t& aArchive) {
  if (!Shows()) return;
  Abandon();
  struct stat info;
  // An archive that cannot be stat'ed is reported as 0 bytes out rather than stopping the summary.
  const int64_t archive_bytes = stat(aArchive.c_str(), &info) == 0 ? info.st_size : 0;
  fprintf(out, "%s: %d entries, %lld bytes in -> %lld bytes out, %.2f s\n", aArchive.c_str(),
          entriesDone, static_cast<long long>(bytesDone), static_cast<long long>(archive_bytes),
          Seconds());
}
