// What a file line means: the merge mode and magic code its extension gives, and the option
// parsers of its words. Each parser reads the tokenizer's word list (the words after the file
// name), removes the words it recognises and leaves every other word in place; its failures
// are raised before anything of the entry has been written.
#ifndef QOR_LINKOPTIONS_H
#define QOR_LINKOPTIONS_H

#include <cstdint>

#include "port/src/stringtoken.h"

// How a listed file goes into the archive, chosen from its extension.
enum qorMergeMode_t {
  kQorMergeOwnHeader = 0,  // starts with its own 16-byte header: kept, body stored or compressed
  kQorMergeArchive = 1,    // an archive: its entries copied unchanged up to its end record
  kQorMergeRaw = 2,        // copied byte for byte, no header
  kQorMergePlain = 3,      // plain data: a new header, body stored or compressed
};

// What qorLink derives from a listed file's extension (dot included, as
// PortFilename_t::GetExtName gives it; empty without one):
// the magic code of a plain file: the first four characters after the dot, upper-cased
// (toupper), in file order, the remaining bytes zero;
uint32_t QorMagicCodeOfExt(const PortString_t& aExt);
// the merge mode, compared ignoring case: ".PB" 1 (archive), ".MB" ".AB" ".TMX" 0 (own
// header), ".TB" 2 (raw copy), anything else 3 (plain file).
int QorMergeModeOfExt(const PortString_t& aExt);

// The first word starting with "id=" (any case) sets `id` to the rest read as a strtol base-0
// number ("" gives 0) and is removed; later ones stay. Returns false and leaves `id` alone
// without such a word. A rest that is no 32-bit number throws the PortString_t
// "Error : option <word>\n".
bool CheckOptUserId(PortStringToken_t& token, int& id);

// "compress"/"comp" give true, "nocompress"/"nocomp" false, any case; `comp` without one.
// A second such word on the line throws "Error : duplicate compress-options.".
bool CheckOptCompress(PortStringToken_t& token, bool comp);

// "setfilename" gives true, "nosetfilename" false, any case; `opt_value` without one.
// A second such word throws "Error : duplicate setfilename-options.".
bool CheckOptSetFileName(PortStringToken_t& token, bool opt_value);

// Whether one of the parsers above knows the word (whatever its value says).
bool IsOptionWord(const PortString_t& word);

#endif
