#pragma once
// When two entry names are one: the reader finds an entry by name with '\'
// and '/' read as '_' and the ASCII letters read without case, so "a\b.txt",
// "A/B.TXT" and "a_b.txt" all name the same entry. The reader's lookup and
// the writer's duplicate check both fold names through this one rule, so
// that the writer never stores an entry the reader could not reach.

namespace rar {

constexpr unsigned char foldEntryNameByte(unsigned char c)
{
    if (c == '\\' || c == '/')
        return '_';
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

}  // namespace rar
