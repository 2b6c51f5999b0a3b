// qorProgress_t: what a link tells the person or log watching it. Silent on success when
// standard error is not a terminal (what build logs expect); on a terminal one progress line,
// redrawn at most five times a second and cleared at the end, then one summary line; forced
// plain lines (at most one a second) for logs that want them; errors only when quiet. Errors
// themselves are printed by main, never here.
#ifndef QOR_PROGRESS_H
#define QOR_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "port/src/string.h"

struct qorEntry_t;

class qorProgress_t {
 public:
  enum Mode_t {
    kQuiet,     // errors only: no warnings either
    kSilent,    // warnings only
    kTerminal,  // a redrawn line and a summary
    kPlain,     // a line now and then, and a summary
  };
  // The mode a run gets: -q wins, then --progress, then whether aOut is a terminal whose
  // TERM is not "dumb".
  static Mode_t ModeFor(bool aQuiet, bool aForce, FILE* aOut);

  explicit qorProgress_t(Mode_t aMode, FILE* aOut = stderr);
  ~qorProgress_t() { Abandon(); }  // a failure's message then starts on a clean line
  Mode_t Mode() const { return mode; }
  bool Shows() const { return mode == kTerminal || mode == kPlain; }

  void Start(int aEntries, int64_t aBytes);
  void Warn(const PortString_t& aText);
  void EntryWritten(const qorEntry_t& aEntry);
  // Clears the progress line; the summary names the archive and its size.
  void Finish(const PortString_t& aArchive);
  // Clears the progress line before an error is printed.
  void Abandon();

 private:
  void Draw(const PortString_t& aCurrent);
  double Seconds() const;

  const Mode_t mode;
  FILE* const out;
  const std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point lastDraw;
  bool drawn;
  bool lineShown = false;
  int entries = 0;
  int entriesDone = 0;
  int64_t bytes = 0;
  int64_t bytesDone = 0;
};

#endif
