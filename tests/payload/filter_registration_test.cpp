// The sample filters record their registration under
// HKEY_LOCAL_MACHINE\SOFTWARE\Kelmira\Filters and remove it again.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace payload_test;

// Loads the staged .ax files as DLLs, calls their register and unregister exports inside the test
// process and reads the machine registry after each step. The fixture deletes both keys before and
// after each test, so no test sees what another recorded. Direct calls cover a single filter and
// two filters that share the keys; the last test takes the route through regsvr32 instead.
const char kFiltersKey[] = "SOFTWARE\\Kelmira\\Filters";
const char kKelmiraKey[] = "SOFTWARE\\Kelmira";

typedef HRESULT(WINAPI* ServerFn)();

// Nothing here frees the module: a test calls FreeLibrary itself, and both function pointers are
// valid only until then. After a failed load all three members stay null.
struct Filter {
    HMODULE module = nullptr;
    ServerFn registerServer = nullptr;
    ServerFn unregisterServer = nullptr;
};

Filter loadFilter(const std::string& path)
{
    Filter filter;
    // With this flag Windows looks for the DLLs that the filter needs in the filter's own folder
    // instead of the test program's. It requires an absolute path.
    filter.module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (filter.module != nullptr) {
        // GetProcAddress gives null for a missing export, which the tests check before calling.
        // The step through void* avoids the warning some compilers give for a direct cast between
        // unlike function types.
        filter.registerServer = reinterpret_cast<ServerFn>(
            reinterpret_cast<void*>(GetProcAddress(filter.module, "DllRegisterServer")));
        filter.unregisterServer = reinterpret_cast<ServerFn>(
            reinterpret_cast<void*>(GetProcAddress(filter.module, "DllUnregisterServer")));
    }
    return filter;
}

class FilterRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The inner key goes first, as a plain registry delete refuses a key that still has
        // subkeys.
        deleteMachineKey(kFiltersKey);
        deleteMachineKey(kKelmiraKey);
    }
    // GoogleTest calls this even when an ASSERT ended the test early, so a registration left
    // behind is removed too.
    void TearDown() override { SetUp(); }
};

TEST_F(FilterRegistration, EachFilterRecordsItsPathAndRemovesIt)
{
    const char* names[] = {"mpgdec", "mlcom", "thsource"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = stagedFile(std::string("Filters\\") + name + ".ax");
        Filter filter = loadFilter(path);
        ASSERT_NE(filter.module, nullptr) << path;
        ASSERT_NE(filter.registerServer, nullptr);
        ASSERT_NE(filter.unregisterServer, nullptr);

        EXPECT_EQ(filter.registerServer(), S_OK);
        std::string recorded;
        ASSERT_TRUE(readMachineString(kFiltersKey, name, recorded));
        // Windows paths ignore case, so a recorded path that differs only in the case of its
        // letters still counts as the same.
        EXPECT_EQ(lstrcmpiA(recorded.c_str(), path.c_str()), 0) << recorded << " vs " << path;

        EXPECT_EQ(filter.unregisterServer(), S_OK);
        EXPECT_FALSE(readMachineString(kFiltersKey, name, recorded));
        // Unregistering what is not registered is not an error.
        EXPECT_EQ(filter.unregisterServer(), S_OK);
        FreeLibrary(filter.module);
    }
}

TEST_F(FilterRegistration, TheLastFilterToGoRemovesTheProductsKeys)
{
    Filter first = loadFilter(stagedFile("Filters\\mpgdec.ax"));
    Filter second = loadFilter(stagedFile("Filters\\mlcom.ax"));
    ASSERT_NE(first.registerServer, nullptr);
    ASSERT_NE(second.registerServer, nullptr);
    // Both are registered before either is removed, so the first removal meets keys that the other
    // filter still uses.
    ASSERT_EQ(first.registerServer(), S_OK);
    ASSERT_EQ(second.registerServer(), S_OK);

    ASSERT_EQ(first.unregisterServer(), S_OK);
    std::string recorded;
    EXPECT_TRUE(readMachineString(kFiltersKey, "mlcom", recorded)) << "the other filter must stay";
    EXPECT_FALSE(readMachineString(kFiltersKey, "mpgdec", recorded));

    ASSERT_EQ(second.unregisterServer(), S_OK);
    EXPECT_FALSE(machineKeyExists(kFiltersKey));
    EXPECT_FALSE(machineKeyExists(kKelmiraKey));
    FreeLibrary(first.module);
    FreeLibrary(second.module);
}

TEST_F(FilterRegistration, RegsvrRegistersAndUnregistersSilently)
{
    char systemDir[MAX_PATH] = {};
    GetSystemDirectoryA(systemDir, MAX_PATH);
    const std::string regsvr = std::string(systemDir) + "\\regsvr32.exe";
    const std::string path = stagedFile("Filters\\thsource.ax");
    std::string recorded;

    // The /s switch suppresses the message box that would otherwise wait for a click, and the
    // quotes keep a path with blanks in one argument.
    ASSERT_EQ(runProgram(regsvr, "/s \"" + path + "\""), 0);
    EXPECT_TRUE(readMachineString(kFiltersKey, "thsource", recorded));
    ASSERT_EQ(runProgram(regsvr, "/u /s \"" + path + "\""), 0);
    EXPECT_FALSE(readMachineString(kFiltersKey, "thsource", recorded));
}

}  // namespace
