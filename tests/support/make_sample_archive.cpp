// make_sample_archive OUT.rar: writes the test tools' solid sample archive
// (see support/sample_archive.h) for the command-line tool to list, test
// and extract.

#include <cstdio>
#include <fstream>

#include "support/sample_archive.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_archive OUT.rar\n");
        return 2;
    }
    const testsupport::Bytes archive = testsupport::sampleArchive();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_sample_archive: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
