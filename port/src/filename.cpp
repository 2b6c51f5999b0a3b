/*
 * PortFilename_t keeps a name twice: nakedStr as given, used only in messages, and filenameStr
 * with backslashes turned to slashes, which every query and edit works on. Each part is found from
 * the last slash and, after it, the last dot. ChangeExt and DefaultExt rebuild the name through
 * Set, so both forms stay in step.
 */
#include "port/src/filename.h"

#include "port/src/error.h"

void PortFilename_t::Set(const PortString_t& aStr) {
  nakedStr = aStr;
  filenameStr = aStr;
  filenameStr.Replace('\\', '/');
}

void PortFilename_t::Clear() {
  nakedStr.Clear();
  filenameStr.Clear();
}

// For "dir/list.ls" the last slash is at 3, so the base name starts at 4.
int PortFilename_t::GetBaseNameIndex() const { return filenameStr.ReverseFind('/') + 1; }

// Searching from the base index keeps a dot of the directory part ("dir.old/list") from
// being taken for the extension; a result below the base index means "not found".
int PortFilename_t::GetExtIndex() const {
  const int base = GetBaseNameIndex();
  const int dot = filenameStr.ReverseFind('.', base);
  return dot >= base ? dot : -1;
}

PortString_t PortFilename_t::GetBaseFileName() const {
  const int base = GetBaseNameIndex();
  return filenameStr.Substr(base, filenameStr.GetLength() - base);
}

// "dir/list.ls": base 4, dot 8, giving "list"; without a dot the base name runs to the end.
PortString_t PortFilename_t::GetBaseName() const {
  const int base = GetBaseNameIndex();
  const int dot = GetExtIndex();
  const int end = dot >= 0 ? dot : filenameStr.GetLength();
  return filenameStr.Substr(base, end - base);
}

// The directory keeps its closing slash: "dir/list.ls" gives "dir/".
PortString_t PortFilename_t::GetDirName() const {
  return filenameStr.Substr(0, GetBaseNameIndex());
}

// The extension keeps its dot: ".ls".
PortString_t PortFilename_t::GetExtName() const {
  const int dot = GetExtIndex();
  if (dot < 0) {
    return PortString_t();
  }
  return filenameStr.Substr(dot, filenameStr.GetLength() - dot);
}

// aExt is appended as given, so it carries its own dot: "a.txt" with ".ls" becomes "a.ls", and "a"
// becomes "a.ls".
void PortFilename_t::ChangeExt(const PortString_t& aExt) {
  const int dot = GetExtIndex();
  if (dot < 0) {
    Set(filenameStr + aExt);
  } else {
    Set(filenameStr.Substr(0, dot) + aExt);
  }
}

void PortFilename_t::DefaultExt(const PortString_t& aExt) {
  if (GetExtIndex() < 0) {
    Set(filenameStr + aExt);
  }
}

// The message quotes the name as it was given, before backslashes were turned to slashes.
void PortFilename_t::Error() {
  PortErrorThrow("'" + nakedStr + "'", kPortErrIllegalFilename);
}
