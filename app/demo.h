// demo.h -- the program entry.
#pragma once

#include <cstdint>

// Runs the whole production once. 0 after a normal run (also when a key ended
// it), -1 when no sound output could be set up.
int32_t demo_main(void);
