#pragma once
// What the driver prints: one JSON object per line (UTF-8) for each result,
// and for the failure that ends it.

#include <windows.h>

#include <cstdio>
#include <string>

namespace kdriver {

std::string utf8(const std::wstring& wide);
std::wstring wide(const std::string& text, UINT codePage);
// An ANSI text of this system (a path, a registry value) as UTF-8.
std::string ansiToUtf8(const std::string& text);
std::string json(const std::string& text);

// Standard output, or the file that the command line names.
extern FILE* results;

struct Record {
    std::string body;
    explicit Record(const char* kind) { body = "{\"kind\":" + json(kind); }
    Record& str(const char* key, const std::string& value)
    {
        body += std::string(",") + json(key) + ":" + json(value);
        return *this;
    }
    Record& num(const char* key, long long value)
    {
        body += std::string(",") + json(key) + ":" + std::to_string(value);
        return *this;
    }
    void print()
    {
        std::string line = body + "}\n";
        std::fwrite(line.data(), 1, line.size(), results);
        std::fflush(results);
    }
};

// Prints {"kind":"fail","why":...} and ends the driver with exit status 1.
[[noreturn]] void fail(const std::string& why);

}  // namespace kdriver
