/*
 * Hands the process arguments to Startup::main and returns its status as the exit code.
 */
#include "shell/Startup.h"

int main(int argc, char* argv[]) {
    return Startup::main(argc, argv);
}
