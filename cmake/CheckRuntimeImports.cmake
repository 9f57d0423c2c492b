# cmake -DOBJDUMP=<objdump> -DFILES=<a.exe|b.dll|...> -P CheckRuntimeImports.cmake
#
# Fails when a Windows program or DLL of ours imports a DLL that Windows does
# not have: the mingw runtime (libgcc_s_*.dll, libstdc++-6.dll,
# libwinpthread-1.dll) or any other lib*.dll of a port. The windows build links
# the runtime statically so that setup.exe runs from wherever it is started.
if(NOT OBJDUMP OR NOT FILES)
    message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DFILES=... -P ${CMAKE_CURRENT_LIST_FILE}")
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
        endif()
    endforeach()
    list(JOIN names ", " joined)
    message(STATUS "${file}: ${joined}")
endforeach()

if(problems)
    message(FATAL_ERROR "Programs that need DLLs which Windows does not have:\n${problems}")
endif()
