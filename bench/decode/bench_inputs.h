#pragma once
// The contents that the decoding benchmarks run on, each with the archive
// that `kelpack a -m5` writes for it (made with the writer library, as the
// command makes it, and kept in the data folder between runs):
//
//   corpus  the full-size product corpus that bench/compression/make_corpus.py
//           writes to <data>/corpus (8 folders, about 167 files)
//   text    a generated text of 6 MB
//   audio   a generated 16-bit stereo PCM WAV file of about 3 MB
//
// `raw` is the entries' bytes in archive order, one after the other: the
// same content for zlib and libdeflate.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

struct Content {
    std::string name;
    Bytes archive;
    Bytes raw;
    int files = 0;
    std::uint64_t multimediaBytes = 0;  // bytes the writer coded in multimedia mode
};

// Loads or makes the three contents; exits with a message when the corpus
// folder is missing.
std::vector<Content> loadContents(const std::string& dataDir);

// The corpus cut at its top-level folders: each folder's entries, as the
// corpus holds them, a solid archive of its own (named "corpus-FOLDER"),
// whose decoder starts with an empty window. Together the parts hold the
// corpus's bytes in the corpus's order; decoded one after the other in the
// same run as the corpus, they show what the one solid stream costs beyond
// the same bytes in separate streams.
std::vector<Content> loadCorpusParts(const std::string& dataDir);

// The one with this name, or the process exits.
const Content& contentNamed(const std::vector<Content>& all, const std::string& name);

// A one-line description of the machine (CPU model and count) for tables.
std::string machineLine();

}  // namespace bench
