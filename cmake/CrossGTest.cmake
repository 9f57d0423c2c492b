# GoogleTest for the windows build. Debian ships GoogleTest as sources in
# /usr/src/googletest; the cross build compiles them with the mingw compiler
# (the libraries of libgtest-dev are for the host). Provides the same imported
# names as find_package(GTest) does natively: GTest::gtest, GTest::gtest_main,
# GTest::gmock, GTest::gmock_main.
include_guard(GLOBAL)

set(KELMIRA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources that the cross build compiles")

if(NOT EXISTS "${KELMIRA_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR
        "No GoogleTest sources at ${KELMIRA_GTEST_SOURCE_DIR}: install the Debian "
        "package googletest (scripts/bootstrap.sh does).")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)

add_subdirectory("${KELMIRA_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/third_party/googletest"
    EXCLUDE_FROM_ALL SYSTEM)

foreach(_kelmira_gtest_lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET ${_kelmira_gtest_lib})
        message(FATAL_ERROR "GoogleTest sources did not define target ${_kelmira_gtest_lib}")
    endif()
    # GoogleTest's own code is not ours to warn about.
    target_compile_options(${_kelmira_gtest_lib} PRIVATE -w)
    if(NOT TARGET GTest::${_kelmira_gtest_lib})
        add_library(GTest::${_kelmira_gtest_lib} ALIAS ${_kelmira_gtest_lib})
    endif()
endforeach()
