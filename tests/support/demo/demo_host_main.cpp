// The game binary plus the driver's "Demo" fixture scene: what the app's
// binary tests run, so the shipped game carries no test scene.
#include "app/app.h"
#include "tests/support/demo/demo_scene.h"

int main(int argc, char** argv) {
    return armybattle::RunApp(argc, argv, armybattle::RegisterDemo);
}
