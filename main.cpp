// Kestrelon: an interactive system benchmark. The whole program is the user-interface shell's
// start-up, message loop and shutdown, or one of the command line's commands.
#include "cli/cli.h"
#include "platform/os.h"
#include "platform/win.h"

int main(int argc, char** argv) {
    pf::PrepareForShortages();
    pf::EndProcess(KestrelonMain(argc, argv));
}
