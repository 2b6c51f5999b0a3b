// The size limit of a shared payload cache (src/payloadcache.h), kept without walking the
// whole cache on every run. Invariant: a subdirectory's counter never counts less than the
// subdirectory holds (but after a run killed before its end, or a counter the disk would not
// take, until the next trim recounts), so a cache above its limit is seen to be.
//
// Each subdirectory kk keeps the bytes and files of its cache files in kk/size, as the text
// "<bytes> <files>\n", both numbers right-aligned in 20 columns.
//
// Several runs at once: a run adds what it stored to each counter at its end (after the
// renames), under an exclusive flock of the counter; a trim rewrites a counter only while it
// holds that lock across its own recount of the subdirectory. A file renamed before the
// recount is in it, one renamed after is added by its run: counted once or twice (also a file
// replaced by another), never not at all. Counting too much only trims early, and every trim
// recounts. One trim runs at a time: it holds an flock of the cache directory, and a run that
// finds it held skips its own trim.
//
// Cost: a run that stored something sums the 256 counters. Only when the sum is above the limit
// does it walk the cache (every file's time, twice) and remove the least recently used files
// until the total is below 90% of the limit. A walk thus follows a tenth of the limit in new
// files at least, and removes as much: its cost goes with the files removed, not with every run.
#ifndef QOR_CACHELIMIT_H
#define QOR_CACHELIMIT_H

#include <cstdint>

struct qorCacheCount_t {
  int64_t bytes = 0;
  int64_t files = 0;
};

// Adds aCount (files stored since the last call) to the counter of subdirectory aSubdir, 0 to
// 255, of the cache whose directory aRootFd is open. Failures are ignored: the cache only
// counts too little then.
void QorCacheCountAdd(int aRootFd, int aSubdir, const qorCacheCount_t& aCount);
// The sum of the counters.
qorCacheCount_t QorCacheCounted(int aRootFd);
// Brings a cache whose counters sum to more than aLimit bytes below 90% of aLimit by removing
// the files used least recently (by modification time: a hit refreshes it). Nothing happens
// while another run trims the same cache. Raises nothing but std::bad_alloc.
void QorCacheTrim(int aRootFd, int64_t aLimit);

#endif
