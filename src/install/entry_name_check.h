#pragma once
// Whether an archive entry's stored name stays below the installation
// directory once it is appended to it. The archive is data, not code: a name
// such as "..\..\Windows\x.dll", "C:\boot.ini" or "\\server\share\x" must not
// make the installer write anywhere else. Portable: no Windows header.

namespace installpath {

// False for a name that starts with '\' or '/' (absolute, or a UNC or device
// path), that holds a ':' (a drive letter, or a stream of another file), or
// that has a component made only of dots and blanks with two dots or more
// ("..", and the forms that Windows trims to it, such as "... " or ". .").
// Both '\' and '/' separate components, as Windows reads them.
bool isSafeEntryName(const char* name);

}  // namespace installpath
