// The kept key set-ups of the fuzz targets must leave exactly the state a
// fresh setCryptKey leaves, for passwords met before, new ones, ones that
// were pushed out of the cache, and ones that differ only past a prefix.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "key_setup_cache.h"

namespace {

struct State {
    std::uint32_t key[4];
    std::uint8_t table[256];
    bool operator==(const State& o) const
    {
        return std::memcmp(key, o.key, sizeof key) == 0 &&
               std::memcmp(table, o.table, sizeof table) == 0;
    }
};

State current()
{
    State s;
    std::memcpy(s.key, cryptKey, sizeof s.key);
    std::memcpy(s.table, substTable, sizeof s.table);
    return s;
}

}  // namespace

int main()
{
    buildCrcTable();
    std::vector<std::string> passwords = {"kelmira", "",         "k",
                                          "kelmir",  "kelmira2", std::string(254, 'x')};
    for (int i = 0; i < 40; ++i)
        passwords.push_back("p" + std::to_string(i * 7919));
    // Met again in an order that finds some at the front of the cache, some
    // further back and some already pushed out.
    std::vector<std::string> order;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < passwords.size(); i += 1 + round)
            order.push_back(passwords[i]);
        order.push_back("kelmira");
        order.push_back("kelmira");
    }
    int failures = 0;
    for (const std::string& password : order) {
        setCryptKey(password.c_str());
        const State fresh = current();
        // Something else in the state first, so that a copy that is left out
        // shows.
        setCryptKey("something else");
        fuzzsupport::setCryptKeyKept(password.c_str());
        if (!(current() == fresh)) {
            std::printf("FAILED: kept set-up of \"%s\" differs\n", password.c_str());
            ++failures;
        }
    }
    if (failures != 0)
        return 1;
    std::printf("%zu kept set-ups agree with setCryptKey\n", order.size());
    return 0;
}
