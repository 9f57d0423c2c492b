#include "physical_memory.h"

#include <windows.h>

int physicalMemoryMB()
{
    MEMORYSTATUS status;
    status.dwLength = 32;  // sizeof (MEMORYSTATUS) of the 32-bit platform
    GlobalMemoryStatus(&status);
    const DWORD totalBytes = static_cast<DWORD>(status.dwTotalPhys);
    return static_cast<int>(totalBytes >> 20);
}
