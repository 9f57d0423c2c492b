#pragma once
// The run's two error messages. Each marks the installation as failed
// (aborted and errorReported, set before the box is shown), shows its text in
// the chosen language with no owner and no caption of its own, and returns
// true: the run stops.

// String 3 or 9: an entry that cannot be extracted.
bool reportExtractError();

// String 4 or 10, then the path on a line of its own, in double quotes: a
// file or directory that cannot be created or written.
bool reportWriteError(const char* path);
