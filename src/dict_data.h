// dict_data.h -- the instance data of Dictionary (internal).
#pragma once

#include <kaldo/dict.h>

#include "frame.h"

namespace kaldo {

struct DictData {
    tevWord a;               // bucket array of hashTableSize words, or 0
    LongWord hashTableSize;  // 0 while there is no table
};

}  // namespace kaldo
