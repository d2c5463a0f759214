/*
 * Passes the command line to the modes and returns the entry point's status.
 */
#include "app/entry_point.h"

int main(int argc, char** argv) {
    return pelko::runEntryPoint(pelko::processEnvironment, pelko::standardModes({argv, argv + argc}));
}
