#pragma once
// The few questions about the standard streams whose answer differs
// between POSIX and Windows.

namespace kelpack {

bool stderrIsTerminal();

// Entry bytes go to standard output unchanged: no "\n" to "\r\n" on Windows.
void setStdoutBinary();

// An archive read from standard input comes in unchanged too.
void setStdinBinary();

}  // namespace kelpack
