/*
 * Resolves the folder into a local buffer and overwrites the caller's text only once every test
 * has passed.
 */
#include "install/destination_path.h"

#include <windows.h>

#include <cstring>

#include "install/destination_rules.h"
#include "install/install_messages.h"

bool makeDestinationAbsolute(char* dir, std::size_t capacity)
{
    if (installpath::isBlankDestination(dir))
        return !reportWriteError(dir);
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(dir, sizeof full, full, nullptr);
    // A buffer too short makes the call return the size it needs, which the second test catches.
    if (length == 0 || length >= sizeof full || length >= capacity)
        return !reportWriteError(dir);
    if (installpath::isVolumeRoot(full))
        return !reportWriteError(full);
    std::memcpy(dir, full, length + 1);
    return true;
}
