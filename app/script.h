// script.h -- the scene script: the eight sections of the production.
#pragma once

#include "app/loop.h"

extern const demo_section demo_sections[DEMO_SECTIONS];
