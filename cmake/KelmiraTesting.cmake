# How tests are registered, the same way in both builds.
#
#   kelmira_add_gtest(<target> [ARGS <arg>...])
#       A GoogleTest program. Natively each test case becomes its own CTest
#       test (discovered when ctest runs). In the windows build the program
#       is one CTest test that runs all its cases under wine.
#
#   kelmira_add_test(NAME <name> COMMAND <command> [<arg>...]
#                    [WORKING_DIRECTORY <dir>])
#       Any other test; add_test with this project's defaults.
#
# Every test of the windows build requires the fixture "wine_prefix": the first
# test of a run removes and boots the prefix ${KELMIRA_WINEPREFIX}, and the
# last one stops that prefix's wineserver. scripts/wine-run.sh (the emulator)
# runs programs in that prefix and refuses to run without it.
include_guard(GLOBAL)

set(KELMIRA_TEST_TIMEOUT 300 CACHE STRING "Seconds before CTest stops one test")

if(CMAKE_CROSSCOMPILING)
    set(KELMIRA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
        "The wine prefix that one test run of the windows build makes and uses")
    set(_kelmira_wine_prefix_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-prefix.sh")
    cmake_path(NORMAL_PATH _kelmira_wine_prefix_script)

    add_test(NAME wine_prefix_setup
        COMMAND "${_kelmira_wine_prefix_script}" create "${KELMIRA_WINEPREFIX}")
    set_tests_properties(wine_prefix_setup PROPERTIES
        FIXTURES_SETUP wine_prefix
        TIMEOUT ${KELMIRA_TEST_TIMEOUT})
    add_test(NAME wine_prefix_cleanup
        COMMAND "${_kelmira_wine_prefix_script}" kill "${KELMIRA_WINEPREFIX}")
    set_tests_properties(wine_prefix_cleanup PROPERTIES
        FIXTURES_CLEANUP wine_prefix
        TIMEOUT 60)
endif()

# Properties every test of this project gets; in the windows build, the prefix.
function(_kelmira_test_defaults name)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KELMIRA_TEST_TIMEOUT})
    if(CMAKE_CROSSCOMPILING)
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "KELMIRA_WINEPREFIX=${KELMIRA_WINEPREFIX}")
    endif()
endfunction()

function(kelmira_add_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WORKING_DIRECTORY" "COMMAND")
    if(NOT arg_NAME OR NOT arg_COMMAND)
        message(FATAL_ERROR "kelmira_add_test: NAME and COMMAND are required")
    endif()
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kelmira_add_test: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_WORKING_DIRECTORY)
        set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND}
        WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
    _kelmira_test_defaults(${arg_NAME})
endfunction()

function(kelmira_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARGS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kelmira_add_gtest: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(CMAKE_CROSSCOMPILING)
        # Discovery would start the program under wine while ctest reads its
        # test list, before the fixture has made the prefix. One test per
        # program; --output-on-failure shows which case failed.
        add_test(NAME ${target} COMMAND ${target} ${arg_ARGS}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
        _kelmira_test_defaults(${target})
    else()
        include(GoogleTest)
        gtest_discover_tests(${target}
            EXTRA_ARGS ${arg_ARGS}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
            DISCOVERY_MODE PRE_TEST
            PROPERTIES TIMEOUT ${KELMIRA_TEST_TIMEOUT})
    endif()
endfunction()

# Windows build: one test checks that every program and DLL that the build
# makes imports only Windows' own DLLs (the runtime is linked statically).
# It is added once every directory has defined its targets.
function(_kelmira_collect_binaries dir out)
    set(found "")
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        get_target_property(imported ${target} IMPORTED)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT excluded AND NOT imported)
            list(APPEND found "$<TARGET_FILE:${target}>")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        get_property(excluded_dir DIRECTORY "${subdir}" PROPERTY EXCLUDE_FROM_ALL)
        if(NOT excluded_dir)
            _kelmira_collect_binaries("${subdir}" sub_found)
            list(APPEND found ${sub_found})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_kelmira_add_runtime_imports_test)
    _kelmira_collect_binaries("${CMAKE_SOURCE_DIR}" binaries)
    if(NOT binaries)
        return()
    endif()
    list(JOIN binaries "|" files)
    add_test(NAME windows_binaries_need_only_system_dlls
        COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DFILES=${files}"
            -P "${_kelmira_testing_dir}/CheckRuntimeImports.cmake")
    set_tests_properties(windows_binaries_need_only_system_dlls PROPERTIES TIMEOUT 120)
endfunction()

set(_kelmira_testing_dir "${CMAKE_CURRENT_LIST_DIR}")
if(CMAKE_CROSSCOMPILING AND KELMIRA_BUILD_TESTS)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _kelmira_add_runtime_imports_test)
endif()
