// The depfile of a link: the rule that make and ninja read to know which files an archive was
// made from, in the syntax gcc -MD -MP writes:
//   ARCHIVE: RESPONSEFILE INPUT1 INPUT2 \   (a backslash ends a line that goes on)
//    INPUT3
//   INPUT1:
//   INPUT2:
//   INPUT3:
// every name spelled as the tool was given it, each input once in list order, long lines
// continued with " \", and one empty rule per input so that deleting an input does not stop
// make. In names a space becomes "\ " (the backslashes before it doubled), '#' "\#" and '$'
// "$$"; a line break or a tab cannot be written at all.
#ifndef QOR_DEPFILE_H
#define QOR_DEPFILE_H

#include <vector>

#include "port/src/string.h"

// The depfile's text. Raises "<aDepfile>: <name> cannot be written in a depfile (it holds a
// line break or a tab)." (PortString_t) for such a name.
PortString_t QorDepfileText(const PortString_t& aDepfile, const PortString_t& aTarget,
                            const PortString_t& aResponseFile,
                            const std::vector<PortString_t>& aInputs);

#endif
