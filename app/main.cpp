// main.cpp -- process entry: the command line is read, the production runs,
// and its result becomes the exit code.
#include "app/demo.h"
#include "app/options.h"

int main(int argc, char **argv) {
    demo_options options;
    switch (demo_parse_options(argc, argv, &options)) {
    case DEMO_OPTIONS_HELP:
        return 0;
    case DEMO_OPTIONS_BAD:
        return 2;
    default:
        return demo_main(&options);
    }
}
