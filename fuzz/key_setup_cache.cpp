#include "key_setup_cache.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "archive/crypt.h"
#include "archive/entry_reader.h"

namespace fuzzsupport {

namespace {

struct KeptSetUp {
    std::uint32_t key[4];
    std::uint8_t table[256];
};

// Every password of a corpus, as libFuzzer takes its inputs from all over
// it; when full the cache starts again (a set-up is 272 bytes).
constexpr std::size_t kMostKept = 1u << 14;

std::unordered_map<std::string, KeptSetUp>& keptSetUps()
{
    static std::unordered_map<std::string, KeptSetUp> kept;
    return kept;
}

}  // namespace

void setCryptKeyKept(const char* password)
{
    auto& kept = keptSetUps();
    const std::string key(password);
    const auto found = kept.find(key);
    if (found != kept.end()) {
        std::memcpy(cryptKey, found->second.key, sizeof cryptKey);
        std::memcpy(substTable, found->second.table, sizeof substTable);
        return;
    }
    setCryptKey(password);
    if (kept.size() == kMostKept)
        kept.clear();
    KeptSetUp& made = kept[key];
    std::memcpy(made.key, cryptKey, sizeof made.key);
    std::memcpy(made.table, substTable, sizeof made.table);
}

void useKeptKeySetUps() { setKeySetUp(setCryptKeyKept); }

}  // namespace fuzzsupport
