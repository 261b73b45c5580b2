// blur.h -- horizontal and vertical box blurs and their division table.
#pragma once

void fx_div_table_fill(void);
