// rand_s, the system's random source, is declared only on request.
#define _CRT_RAND_S
#include "random_name.h"

#include <cstdlib>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelpack {

std::string randomSuffix()
{
    static const char kHex[] = "0123456789abcdef";
    std::string suffix;
#ifdef _WIN32
    for (int i = 0; i < 3; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0)
            value = static_cast<unsigned int>(GetTickCount() ^ GetCurrentProcessId());
        // The low 16 bits are used four at a time, lowest first, so 0x1a2f appends "f2a1"; higher
        // bits are dropped. Three values of four digits each make up the twelve.
        for (int k = 0; k < 4; ++k, value >>= 4)
            suffix += kHex[value & 15];
    }
#else
    std::random_device source;
    for (int i = 0; i < 3; ++i) {
        unsigned int value = source();
        for (int k = 0; k < 4; ++k, value >>= 4)
            suffix += kHex[value & 15];
    }
#endif
    return suffix;
}

}  // namespace kelpack
