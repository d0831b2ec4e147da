// Kestrelon: an interactive system benchmark. The whole program is the user-interface shell's
// start-up, message loop and shutdown.
#include "ui/ui.h"

int main(int argc, char** argv) { return RunKestrelon(argc, argv); }
