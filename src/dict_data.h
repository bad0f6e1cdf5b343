// dict_data.h -- the instance data of Dictionary (internal).
#pragma once

#include <kaldo/dict.h>
#include <kaldo/layout.h>

#include "frame.h"

namespace kaldo {

struct DictData {
    tevWord a;               // bucket array of hashTableSize words, or 0
    LongWord hashTableSize;  // 0 while there is no table
};
// Clients read it inline (layout.h): the same words at the same place.
static_assert(sizeof(DictData) == sizeof(kaldoDictionaryData) &&
              offsetof(DictData, a) == offsetof(kaldoDictionaryData, buckets) &&
              offsetof(DictData, hashTableSize) == offsetof(kaldoDictionaryData, hashTableSize) &&
              dataOffset("Dictionary") == KALDO_DICTIONARY_DATA_OFFSET);

}  // namespace kaldo
