// The file-system steps of the uninstaller. Files and folders are opened
// without following a link at the end of their path, and the handle, not the
// path, decides: only when its final path is the one the uninstaller expects
// (scope.h, expectedRealPath) is anything done, and then through that very
// handle. A folder on the way that is swapped for a link to somewhere else,
// before or while the uninstaller works, so leads it nowhere: the handle
// shows where it really got.
#pragma once

#include <memory>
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
    absent,     // nothing there
    elsewhere,  // a link, or reached through one: the handle's final path is not realPath
    failed,
};

// Keeps the folders from top (whose real path is realTop) down to folder,
// both included, where they are while the object lives: each is opened
// without following a link, checked on its handle (no link, its final path
// the one expected) and held without sharing deletion, so that none of them
// can be renamed or swapped for a link meanwhile.
enum class HoldOutcome { held, absent, elsewhere, failed };

class HeldFolders {
public:
    HeldFolders(const std::string& top, const std::string& realTop, const std::string& folder);
    ~HeldFolders();
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;

    HoldOutcome outcome() const { return outcome_; }
    // The real path of folder, ending in '\', once held.
    const std::string& realPath() const { return realPath_; }

private:
    std::vector<void*> handles_;  // HANDLEs, outermost folder first
    std::string realPath_;
    HoldOutcome outcome_;
};

// Deletes the file at path (inside top, whose real path is realTop) once a
// handle on it shows that it is that very file and no link, with the folders
// above it held (HeldFolders) from the check to the deletion; a read-only
// attribute is cleared first.
DeleteOutcome deleteFileAt(const std::string& top, const std::string& realTop,
                           const std::string& path);

// Removes the folder at path (top itself, or inside it), under the same
// check, if it is empty; one that still holds something stays (failed).
DeleteOutcome removeEmptyFolder(const std::string& top, const std::string& realTop,
                                const std::string& path);

// Keeps a file where it is while the object lives: the file is opened for
// reading, shared for reading only, so that it can be neither written,
// renamed nor replaced, once its handle shows that it is the file it must be
// and no link; the folders above it, up to and including top, are held as
// HeldFolders holds them.
class HeldFile {
public:
    HeldFile(const std::string& top, const std::string& realTop, const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    HoldOutcome outcome() const { return outcome_; }

private:
    std::unique_ptr<HeldFolders> folders_;
    void* file_ = nullptr;  // HANDLE
    HoldOutcome outcome_;
};
