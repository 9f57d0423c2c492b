#pragma once
// The rules about the destination folder that need no system call: what
// counts as no destination at all, what is a volume's root, and whether the
// path a handle reports is the one the run meant to reach. Portable: no
// Windows header.

#include <cstddef>

namespace installpath {

// True for a destination the user left empty or filled with blanks and tabs
// only: it names no folder of its own (the profile and file calls would
// read it as the current directory).
bool isBlankDestination(const char* text);

// True for a full path (as GetFullPathName gives it) that names the root of
// a drive or a share and no folder below it: "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share", "\\?\Volume{...}\". A product folder
// there would make the whole volume the product's (the uninstaller removes
// what is inside it).
bool isVolumeRoot(const char* fullPath);

// True when `finalPath` (from GetFinalPathNameByHandle) is `base` (the final
// path of the product folder) followed by `relative` ("" for the folder
// itself). ASCII letters compare without case, '/' reads as '\', and
// trailing backslashes are ignored on every side, so that the root
// "\\?\C:\" joins as "\\?\C:\Kelmira".
bool isFinalPathOf(const char* finalPath, const char* base, const char* relative);

// The length of the folder part of `relative`: "Filters\mpgdec.ax" gives 7
// ("Filters"), "Kelmira.exe" gives 0 (the product folder itself).
std::size_t parentLength(const char* relative);

}  // namespace installpath
