// blur.cpp -- box blurs along rows and columns.
#include "fx/blur.h"

void fx_div_table_fill(void) {}
