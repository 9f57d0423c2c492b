// graphedt.exe of the sample product: a placeholder for the filter graph
// editor that the real product ships. It says what it is and ends.
#include "../common/dll_search.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    restrictDllSearch();
    MessageBoxA(nullptr,
                "GraphEdit placeholder.\n\nThe Kelmira sample product has no filter graph "
                "editor; this program only stands in for one.",
                "GraphEdit (sample product)", MB_OK | MB_ICONINFORMATION);
    return 0;
}
