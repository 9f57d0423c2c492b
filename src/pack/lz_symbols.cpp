#include "pack/lz_symbols.h"

namespace pack::slots {

const SlotIndex kIndex{};

}  // namespace pack::slots
