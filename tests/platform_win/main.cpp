// Test program of the presentation layer: one application object for all checks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    int rc = RUN_ALL_TESTS();
    pf::TerminateApplication();
    pf::EndProcess(rc);
}
