/*
 * Starts the program by handing the command line to applicationMain.
 */
#include "app/ApplicationMain.h"

int main(int argc, char** argv) {
    return applicationMain(argc, argv);
}
