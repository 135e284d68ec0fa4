#include "app/kvprogramentry.h"

// Passes the process arguments to the program entry with no start-up hooks and returns its exit
// code.
int main(int argc, char **argv)
{
    return velden::config_toolkit::runPinwright(argc, argv);
}
