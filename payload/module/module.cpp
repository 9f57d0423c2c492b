// A module of the sample product ("Modules\*.Module" or "Modules\*.Device").
// It has no media code: it only tells the application its name through
// KelmiraModuleName(). One source, built once per module with its own
// KELMIRA_MODULE_NAME.
#include <windows.h>

#ifndef KELMIRA_MODULE_NAME
#error "KELMIRA_MODULE_NAME must name the module"
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" const char* __cdecl KelmiraModuleName() { return KELMIRA_MODULE_NAME; }
