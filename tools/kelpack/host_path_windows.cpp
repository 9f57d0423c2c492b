/*
 * Converts between UTF-8 and the wide strings that Windows paths, arguments and file opening use,
 * with widen and narrow doing the conversion.
 */
#include "host_path.h"

#include <windows.h>

#include <shellapi.h>

#include "wide_text.h"

namespace kelpack {

std::filesystem::path hostPath(const std::string& utf8)
{
    std::wstring wide;
    if (!widen(CP_UTF8, utf8, wide))
        return {};  // not UTF-8: no such file, reported by whoever opens it
    return std::filesystem::path(wide);
}

std::string utf8Of(const std::filesystem::path& path)
{
    std::string text;
    narrow(CP_UTF8, path.wstring(), text);
    return text;
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Falls back to argv unless both counts agree, so the result has exactly argc strings, which
    // main relies on when it keeps its own argc.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        std::string text;
        narrow(CP_UTF8, wide[i], text);
        arguments.push_back(std::move(text));
    }
    // The pointer array and its strings are one block, freed by this single call.
    LocalFree(wide);
    return arguments;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    // Mode strings such as "rb" are plain ASCII, so widening them char by char is enough.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace kelpack
