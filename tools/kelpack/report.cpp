/*
 * Prints each message as one line on standard error, after taking an attached progress bar off
 * that line, and separately keeps an exit status. Printing does not record a failure; that takes a
 * call to fail().
 */
#include "report.h"

#include <cstdio>

#include "archive_name.h"
#include "progress.h"

namespace kelpack {

Reporter::Reporter(std::string archivePath, NameCodePage page)
    : archivePath_(std::move(archivePath)), page_(page)
{}

void Reporter::clearProgress()
{
    if (progress_ != nullptr)
        progress_->clear();
}

void Reporter::archiveMessage(const std::string& text)
{
    clearProgress();
    std::fprintf(stderr, "kelpack: %s: %s\n", archivePath_.c_str(), text.c_str());
}

void Reporter::entryMessage(const std::string& entryName, const std::string& text)
{
    clearProgress();
    std::fprintf(stderr, "kelpack: %s: %s: %s\n", archivePath_.c_str(),
                 displayName(entryName, page_).c_str(), text.c_str());
}

void Reporter::fail(int exitStatus)
{
    // After fail(2), a later fail(1) leaves 2 in place.
    if (exitStatus > exitStatus_)
        exitStatus_ = exitStatus;
}

}  // namespace kelpack
