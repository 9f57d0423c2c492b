/*
 * Walks an archive's block chain once and copies each file header into a heap node. The walk
 * leaves its results in the shared readerState and overwrites them at the next header, so a node
 * is filled before the search goes on.
 */
#include "archive/listing.h"

#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "archive/header_walk.h"

int listArchive(ArchiveSource& source, ArchiveEntry** head)
{
    ReaderState& rs = readerState;
    buildCrcTable();
    rs.source = &source;
    source.offset = 0;
    setHeaderChecks(HeaderChecks::Lenient);

    if (!readMarker())
        return 0;
    skipToFirstBlock();

    *head = nullptr;
    ArchiveEntry* tail = nullptr;
    int count = 0;

    // A damaged chain gives 0 just as its clean end does, so the count may cover only part of the
    // archive; rs.chainFault tells them apart.
    while (findNextHeader(rar::kFileHeaderType, true) > 0 &&
           rs.foundType != rar::kEndOfArchiveType) {
        // Out of memory ends the listing with the entries found so far.
        auto* node = static_cast<ArchiveEntry*>(std::calloc(1, sizeof(ArchiveEntry)));
        if (node == nullptr)
            break;
        const std::size_t nameLength = std::strlen(rs.entryName);
        node->name = static_cast<char*>(std::malloc(rs.fileHeader.nameSize + 1u));
        if (node->name == nullptr) {
            std::free(node);
            break;
        }
        // A name holding a zero byte is copied only up to it.
        std::memcpy(node->name, rs.entryName, nameLength + 1);

        const FileHeader& h = rs.fileHeader;
        // The header's own length, which exceeds strlen(name) when the name holds a zero byte.
        node->nameSize = h.nameSize;
        node->packSize = h.packSize;
        node->unpSize = h.unpSize;
        node->hostOs = h.hostOs;
        node->fileCrc = h.fileCrc;
        node->fileTime = h.fileTime;
        node->unpVer = h.unpVer;
        node->method = h.method;
        node->attributes = h.attributes;
        node->next = nullptr;

        if (tail == nullptr)
            *head = node;
        else
            tail->next = node;
        tail = node;
        ++count;
        // findNextHeader starts at the current offset, so this must point at the next block first.
        source.offset = rs.nextHeader;
    }
    return count;
}

void freeArchiveList(ArchiveEntry* head)
{
    while (head != nullptr) {
        // Read before the node that holds it is freed.
        ArchiveEntry* next = head->next;
        std::free(head->name);
        std::free(head);
        head = next;
    }
}
