#pragma once
// kelpack's messages on standard error, each naming the archive and, where
// there is one, the entry. The reporter also keeps the worst exit status of
// a command, so a command can go on after a failure and still report it.

#include <string>

#include "name_code_page.h"

namespace kelpack {

class ProgressMeter;

class Reporter {
public:
    // Entry names are shown as text in `page`.
    explicit Reporter(std::string archivePath, NameCodePage page = NameCodePage());

    // "kelpack: ARCHIVE: TEXT"
    void archiveMessage(const std::string& text);
    // "kelpack: ARCHIVE: ENTRY: TEXT"
    void entryMessage(const std::string& entryName, const std::string& text);

    // Records a failure; the higher status wins (an I/O error outranks a
    // data error).
    void fail(int exitStatus);
    int exitStatus() const { return exitStatus_; }

    // While a progress bar is shown, messages first erase it.
    void attachProgress(ProgressMeter* progress) { progress_ = progress; }

    const std::string& archivePath() const { return archivePath_; }

private:
    void clearProgress();

    std::string archivePath_;
    NameCodePage page_;
    int exitStatus_ = 0;
    ProgressMeter* progress_ = nullptr;
};

}  // namespace kelpack
