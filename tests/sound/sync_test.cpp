// The values the scene script follows, before the music has started.
#include <gtest/gtest.h>

#include "sound/pt.h"

namespace {

TEST(SndInstrumentAge, EveryInstrumentStartsAsStruckLongAgo) {
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++)
        EXPECT_EQ(instrument_age[i].load(std::memory_order_relaxed), 999999) << i;
}

}  // namespace
