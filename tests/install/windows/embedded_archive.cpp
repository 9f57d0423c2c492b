/*
 * Builds the carrier by copying the running program, adding the archive to the copy and mapping
 * it; any failing step returns early and leaves module_ null.
 */
#include "tests/install/windows/embedded_archive.h"

#include "resources/resource_ids.h"

EmbeddedArchive::EmbeddedArchive(const testsupport::Bytes& archive, const std::string& folder)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string carrier = folder + "carrier.exe";
    if (!CopyFileA(self, carrier.c_str(), FALSE))
        return;
    const HANDLE update = BeginUpdateResourceA(carrier.c_str(), FALSE);
    if (update == nullptr)
        return;
    const BOOL added = UpdateResourceA(
        update, "RARFILE", MAKEINTRESOURCEA(IDR_ARCHIVE), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
        const_cast<std::uint8_t*>(archive.data()), static_cast<DWORD>(archive.size()));
    // EndUpdateResourceA comes first in the condition because it must close the update handle even
    // when adding failed; !added then discards the changes.
    if (!EndUpdateResourceA(update, !added) || !added)
        return;
    module_ = LoadLibraryExA(carrier.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

EmbeddedArchive::~EmbeddedArchive()
{
    if (module_ != nullptr)
        FreeLibrary(module_);
}
