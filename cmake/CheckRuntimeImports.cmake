# cmake -DOBJDUMP=<objdump> -DFILES=<a.exe|b.dll|...> [-DONLY_KNOWN_DLLS=ON]
#       -P CheckRuntimeImports.cmake
#
# Fails when a Windows program or DLL of ours imports a DLL that Windows does
# not have: the mingw runtime (libgcc_s_*.dll, libstdc++-6.dll,
# libwinpthread-1.dll) or any other lib*.dll of a port. The windows build links
# the runtime statically so that setup.exe runs from wherever it is started.
#
# With ONLY_KNOWN_DLLS, every import must also be one of the DLLs below, for
# programs that are started from a folder where anything may lie beside them
# (setup.exe in the download folder, Uninstall.exe). The loader resolves
# imports before the program's first instruction, so no call of the program
# can narrow that search; an imported DLL is safe only when the system never
# searches for it. These are: ntdll.dll, which the kernel maps into every
# process before the loader runs, and KnownDLLs (HKLM\SYSTEM\CurrentControlSet\
# Control\Session Manager\KnownDLLs, Windows 7 to 11), which the loader maps
# from the system's \KnownDlls section objects, made from the system
# directory at boot, without looking at the program's folder; their own
# imports are KnownDLLs too. Each one here is on that list:
set(known_dlls
    ntdll.dll      # mapped by the kernel, first of all
    kernel32.dll   # KnownDLL; mapped into every process
    user32.dll     # KnownDLL
    gdi32.dll      # KnownDLL
    advapi32.dll   # KnownDLL
    shell32.dll    # KnownDLL
    shlwapi.dll    # KnownDLL
    ole32.dll      # KnownDLL
    oleaut32.dll   # KnownDLL
    comdlg32.dll   # KnownDLL
    msvcrt.dll     # KnownDLL (the mingw runtime's C library)
)
# Not on it, and so never imported by such a program: comctl32.dll (a
# side-by-side assembly, found through the manifest or searched for),
# version.dll, uxtheme.dll, dwmapi.dll, cryptbase.dll and the like. Such a
# program loads them itself once it has restricted the search to the system
# directory (src/wizard/dll_search.h).
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...) in script mode

if(NOT OBJDUMP OR NOT FILES)
    message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DFILES=... [-DONLY_KNOWN_DLLS=ON] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

string(REPLACE "|" ";" files "${FILES}")
set(problems "")
foreach(file IN LISTS files)
    if(NOT EXISTS "${file}")
        string(APPEND problems "  ${file}: not built\n")
        continue()
    endif()
    execute_process(COMMAND "${OBJDUMP}" -p "${file}"
        OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        string(APPEND problems "  ${file}: objdump failed: ${dump_error}\n")
        continue()
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    if(NOT imports)
        string(APPEND problems "  ${file}: no import table found\n")
        continue()
    endif()
    set(names "")
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
        string(STRIP "${dll}" dll)
        list(APPEND names "${dll}")
        string(TOLOWER "${dll}" lower)
        if(lower MATCHES "^lib.*\\.dll$")
            string(APPEND problems "  ${file}: imports ${dll}\n")
        elseif(ONLY_KNOWN_DLLS AND NOT lower IN_LIST known_dlls)
            string(APPEND problems "  ${file}: imports ${dll}, which the system may look for beside the program\n")
        endif()
    endforeach()
    list(JOIN names ", " joined)
    message(STATUS "${file}: ${joined}")
endforeach()

if(problems)
    if(ONLY_KNOWN_DLLS)
        message(FATAL_ERROR "Programs that import DLLs other than ntdll and KnownDLLs:\n${problems}")
    endif()
    message(FATAL_ERROR "Programs that need DLLs which Windows does not have:\n${problems}")
endif()
