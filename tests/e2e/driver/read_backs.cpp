/*
 * Collects what a run left on the machine and hands it to the driver's output as Records: a bitmap
 * of the screen, the fields of a shortcut, the values under a registry key; only folderPath
 * returns its text to the caller instead. An absent shortcut or key is a result with a record kind
 * of its own, while an unwritable bitmap file or a failing COM step goes to fail. Text from the
 * ANSI calls passes through ansiToUtf8 before it is recorded.
 */
#include "read_backs.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "output.h"

namespace kdriver {

// ---- screen -------------------------------------------------------------------

void screenshot(const std::string& path)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run bottom-up, the order a BMP file expects, so the bits
    // can be written out as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GDI may batch its drawing, so the blit has to be flushed before the section's memory is read
    // directly through bits.
    GdiFlush();
    // Rows are padded to a multiple of four bytes, in memory as in the file: a width of 1366 has
    // 4098 bytes of pixels and a stride of 4100.
    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        fail("cannot write " + path);
    info.bmiHeader.biSizeImage = imageSize;
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
    std::fwrite(bits, imageSize, 1, file);
    std::fclose(file);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    Record("shot").str("file", path).num("width", width).num("height", height).print();
}

// ---- read-backs -------------------------------------------------------------

std::string folderPath(int csidl)
{
    wchar_t path[MAX_PATH] = L"";
    // FALSE asks for the path without creating the folder, so that looking does not change what is
    // looked at.
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return utf8(path);
}

void printLink(const std::string& path)
{
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        fail("CoCreateInstance(ShellLink) failed");
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
        fail("no IPersistFile");
    const std::wstring widePath = wide(path, CP_UTF8);
    // Whatever makes Load fail is reported as an absent link, not just a missing file.
    if (FAILED(file->Load(widePath.c_str(), STGM_READ))) {
        Record("link-absent").str("file", path).print();
    } else {
        char target[MAX_PATH] = "", directory[MAX_PATH] = "", arguments[MAX_PATH] = "",
             description[MAX_PATH] = "";
        // SLGP_RAWPATH gives the target as stored, with environment variables left unexpanded.
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetWorkingDirectory(directory, MAX_PATH);
        link->GetArguments(arguments, MAX_PATH);
        link->GetDescription(description, MAX_PATH);
        Record("link")
            .str("file", path)
            .str("target", ansiToUtf8(target))
            .str("workdir", ansiToUtf8(directory))
            .str("arguments", ansiToUtf8(arguments))
            .str("description", ansiToUtf8(description))
            .print();
    }
    file->Release();
    link->Release();
}

void printRegistryValues(const std::string& keyName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Record("regkey-absent").str("key", keyName).print();
        return;
    }
    Record("regkey").str("key", keyName).print();
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Both lengths go in as capacities and come back as sizes, so they must be set anew for
        // each value.
        DWORD nameLength = sizeof name;
        BYTE data[2048];
        // One byte is held back for the zero added below: 2047 bytes of data still leave
        // data[2047] free. The registry does not promise that a stored string is terminated.
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS)
            break;
        data[dataLength] = 0;
        std::string value;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The stored length includes the terminator; report both.
            value = reinterpret_cast<char*>(data);
        } else if (type == REG_DWORD) {
            // A DWORD is shown in decimal; types other than this and the two string types leave
            // the value empty but still report type and length.
            value = std::to_string(*reinterpret_cast<DWORD*>(data));
        }
        Record("regvalue")
            .str("name", ansiToUtf8(name))
            .num("type", type)
            .num("length", dataLength)
            .str("value", ansiToUtf8(value))
            .print();
    }
    RegCloseKey(key);
}

}  // namespace kdriver
