/*
 * Hands the command line to RunApp and exits with its status.
 */
#include "app/app.h"

int main(int argc, char** argv) {
    return armybattle::RunApp(argc, argv);
}
