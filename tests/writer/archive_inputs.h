#pragma once
// Entries for the writer, built in a line: a file with its bytes, a folder.

#include <string>
#include <utility>

#include "pack/archive_writer.h"
#include "test_corpus.h"

namespace writer_test {

inline pack::ArchiveInput file(std::string name, Bytes data)
{
    pack::ArchiveInput e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

inline pack::ArchiveInput folder(std::string name)
{
    pack::ArchiveInput e;
    e.name = std::move(name);
    e.directory = true;
    return e;
}

}  // namespace writer_test
