// Metafile: how fast five prepared pictures are played into the window.
#include <cstdio>

#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
constexpr int kMetafiles = 5;
// PlayMetaFile reads these options by position, so their order must stay, and the count of 8
// passed in the call must match the array.
const int32_t kPlayOptions[8] = {0,
                                 pf::LT_DEFAULT,
                                 pf::RS_DEFAULT,
                                 pf::LC_LOADDISC,
                                 pf::RES_RESET,
                                 pf::SUP_DEFAULT,
                                 pf::CTAB_REPLACE,
                                 pf::CREA_DEFAULT};
} // namespace

// MetafileTest: load the five pictures (not timed), then play them in order.
int MetafileTest() {
    VideoSession s = BeginVideoTest();
    ClearWindow(s);
    const std::string dir = VideoFilesDir.empty() ? pf::ProgramDataDirectory() : VideoFilesDir;
    pf::HMF metafiles[kMetafiles] = {};
    bool loadFailed = false;
    // A failed load does not end the loop; the result is judged once all five slots have been
    // tried.
    for (int i = 0; i < kMetafiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/X$$$KS%02d.met", i + 1);
        metafiles[i] = pf::LoadMetaFile(dir + name);
        loadFailed |= metafiles[i] == nullptr;
        DrainQueue();
    }
    if (loadFailed) {
        for (pf::HMF metafile : metafiles)
            pf::DeleteMetaFile(metafile);
        pf::ReleasePS(s.ps);
        HideGraphicsWindow();
        WriteMessage("\nUnable to load metafiles", Errors);
        TestTable[TestMetafile].Status = Error;
        ReportTest(TestMetafile, Errors);
        return 1;
    }
    // Messages already waiting are handled here so that they do not count towards the measured
    // time.
    DrainQueue();
    TimerStart(1);
    bool failed = false;
    for (pf::HMF metafile : metafiles) {
        // A halt takes effect between pictures; one already being played is finished first.
        if (RunState.HaltRequested.load() != 0)
            break;
        int32_t segments = 0;
        char description[250] = {};
        // The compound assignment does not short-circuit, so later pictures are still played after
        // an error.
        failed |=
            !pf::PlayMetaFile(s.ps, metafile, 8, kPlayOptions, &segments, sizeof description, description);
        DrainQueue();
    }
    // Stopped before the window is hidden and the handles are deleted, which keeps cleanup out of
    // the time.
    TimerStop(1);
    HideGraphicsWindow();
    pf::ReleasePS(s.ps);
    for (pf::HMF metafile : metafiles)
        pf::DeleteMetaFile(metafile);
    DrainQueue();
    ReportVideoTest(TestMetafile, failed, "\nError playing metafiles", false);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
