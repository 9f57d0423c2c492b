// The file-system steps of the uninstaller. Files and folders are opened
// without following a link at the end of their path, and the handle, not the
// path, decides: only when its final path is the one the uninstaller expects
// (scope.h, expectedRealPath) is anything done, and then through that very
// handle. A folder on the way that is swapped for a link to somewhere else,
// before or while the uninstaller works, so leads it nowhere: the handle
// shows where it really got.
#pragma once

#include <string>
#include <vector>

// The long form of an existing path (no 8.3 components), or the path as given
// when it does not exist. A trailing backslash is kept.
std::string longForm(const std::string& path);

// Where a folder really is: the final path of a handle on it, every link on
// the way resolved, as "X:\...\" ending in a backslash. Empty when it cannot
// be opened or does not lie on a drive.
std::string realFolderPath(const std::string& folder);

enum class DeleteOutcome {
    deleted,
    absent,    // nothing there
    elsewhere, // a link, or reached through one: the handle's final path is not realPath
    failed,
};

// Deletes the file at path once a handle on it shows that it is the file at
// realPath and no link, clearing a read-only attribute first.
DeleteOutcome deleteFileAt(const std::string& path, const std::string& realPath);

// Removes the folder at path, under the same check, if it is empty; one that
// still holds something stays (failed).
DeleteOutcome removeEmptyFolder(const std::string& path, const std::string& realPath);

// Keeps a file where it is while the object lives: the file is opened for
// reading, shared for reading only, so that it can be neither written,
// renamed nor replaced, once its handle shows that it is the file at realPath
// and no link; the folders above it, up to and including top (whose real
// path is realTop), are held and checked the same way, so that none of them
// can be renamed or swapped for a link either. (Windows itself keeps a folder
// from being renamed while a file in it is open; wine does not.)
enum class HoldOutcome { held, absent, elsewhere, failed };

class HeldFile {
public:
    HeldFile(const std::string& top, const std::string& realTop, const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    HoldOutcome outcome() const { return outcome_; }

private:
    std::vector<void*> handles_; // HANDLEs, outermost folder first
    HoldOutcome outcome_;
};
