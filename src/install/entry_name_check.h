#pragma once
// Whether a stored name stays below the folder it is appended to, and names
// there the file it says. setup.exe applies it to every archive entry's name,
// Uninstall.exe to every component of the paths its log gives, so that the
// two agree on what a safe name is. The archive and the log are data, not
// code: a name such as "..\..\Windows\x.dll", "C:\boot.ini" or
// "\\server\share\x" must not make an elevated program touch anything else.
// Portable: no Windows header.

namespace installpath {

// One path component, [begin, end), as Windows would read it. Refused:
// - a component that ends in a dot or a blank ("..", ".", "... ", "x.",
//   "x "): Windows drops trailing dots and blanks, so such a name is
//   another file's, or climbs a level like "..";
// - a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 and their
//   superscript-digit forms, CONIN$, CONOUT$), in any case, with or without
//   an extension, with blanks before it ("nul .txt"): it opens the device,
//   not a file in the folder;
// - a ':' (a drive letter, or a stream of another file).
// An empty component is left to the caller (the name rules differ there).
bool isSafeComponent(const char* begin, const char* end);

// False for a name that starts with '\' or '/' (absolute, or a UNC or device
// path), or that has a component refused by isSafeComponent. Both '\' and '/'
// separate components, as Windows reads them. The empty name (the folder
// itself) and empty components ("a\\b") are accepted: they name nothing new.
bool isSafeEntryName(const char* name);

}  // namespace installpath
