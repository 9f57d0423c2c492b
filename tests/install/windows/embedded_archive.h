#pragma once
// A module that carries an archive as resource "RARFILE" 105, the way
// setup.exe carries the product: a copy of the test program with the
// resource added, loaded as a data file. The run finds it through
// setupState.instance.

#include <windows.h>

#include <string>

#include "support/archive_builder.h"

class EmbeddedArchive {
public:
    // Writes the carrier into `folder`; module() is null when that failed.
    EmbeddedArchive(const testsupport::Bytes& archive, const std::string& folder);
    ~EmbeddedArchive();
    EmbeddedArchive(const EmbeddedArchive&) = delete;
    EmbeddedArchive& operator=(const EmbeddedArchive&) = delete;

    HMODULE module() const { return module_; }

private:
    HMODULE module_ = nullptr;
};
