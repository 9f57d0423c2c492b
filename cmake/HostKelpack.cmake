# The windows build packs the sample product with a kelpack that runs on the
# build machine. Unless one is given (KELMIRA_HOST_KELPACK), it is built here
# from this same source tree with the host compiler, as an external project,
# so that the windows preset alone yields a complete setup.exe.
include_guard(GLOBAL)
include(ExternalProject)

set(_host_dir "${CMAKE_BINARY_DIR}/host-tools")
set(_host_kelpack "${_host_dir}/tools/kelpack/kelpack")

ExternalProject_Add(host_kelpack
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${_host_dir}"
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_COMPILER=gcc
        -DCMAKE_CXX_COMPILER=g++
        -DKELMIRA_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build "${_host_dir}" --target kelpack
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${_host_kelpack}"
    USES_TERMINAL_BUILD ON)

# A plain variable, so the cache keeps the user's (empty) choice and every
# configure run builds the host tool again.
set(KELMIRA_HOST_KELPACK "${_host_kelpack}")
