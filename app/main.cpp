// main.cpp -- process entry: the run-time library calls main, the production
// runs, and its result becomes the exit code.
#include "app/demo.h"

int main() { return demo_main(); }
