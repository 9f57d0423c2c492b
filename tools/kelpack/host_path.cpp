#include "host_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelpack {

std::filesystem::path hostPath(const std::string& text)
{
#ifdef _WIN32
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(text);
#endif
}

std::filesystem::path pathBelow(const std::filesystem::path& directory,
                                const std::vector<std::string>& parts)
{
    std::filesystem::path result = directory;
    for (const std::string& part : parts)
        result /= hostPath(part);
    return result;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace kelpack
