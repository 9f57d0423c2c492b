#pragma once
// kelpack's commands. Each takes the arguments after the command letter
// (argv[0] is the first of them, argc counts them) and returns the process
// exit status: 0 success, 1 data error (damaged archive, CRC mismatch,
// unsupported version, not an archive), 2 usage or I/O error. `a` gives 1
// when it wrote the archive but skipped paths it could not store.

namespace kelpack {

constexpr int kExitOk = 0;
constexpr int kExitDataError = 1;
constexpr int kExitWarnings = 1;  // a: archive written, some paths skipped
constexpr int kExitUsageOrIo = 2;

int listCommand(int argc, char** argv);     // l ARCHIVE
int testCommand(int argc, char** argv);     // t [-p[PASSWORD]] ARCHIVE
int extractCommand(int argc, char** argv);  // x [-p[PASSWORD]] ARCHIVE [DESTDIR]
int printCommand(int argc, char** argv);    // p [-p[PASSWORD]] ARCHIVE NAME
int addCommand(int argc, char** argv);      // a [options] ARCHIVE PATH...

}  // namespace kelpack
