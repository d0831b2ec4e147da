// The dispatch table of the runner: one row per TestId.
#include "runner/dispatch.h"
#include "engine/engine.h"
#include "runner/runner.h"
#include "workloads/apps/apps.h"
#include "workloads/cpu/cpu.h"
#include "workloads/disk/disk.h"

namespace {
enum class ActionKind { None, Routine, RoutineWithCount, Graphics };

struct TestAction {
    ActionKind kind;
    int (*routine)();
    int (*routineWithCount)(int32_t);
    int32_t count;    // the routine's argument, or the graphics request's workload
    uint32_t message; // graphics request
};

int FloatingPointRoutine(int32_t n) {
    FloatingPointTest(n);
    return 0;
}

constexpr TestAction kDiskWrite{ActionKind::RoutineWithCount, nullptr, DiskWriteTest, 50, 0};
constexpr TestAction kDiskRead{ActionKind::Routine, DiskReadTest, nullptr, 0, 0};
constexpr TestAction kDiskRandom{ActionKind::Routine, DiskRandomTest, nullptr, 0, 0};
constexpr TestAction kDisketteWrite{ActionKind::Routine, DisketteWriteTest, nullptr, 0, 0};
constexpr TestAction kDisketteRead{ActionKind::Routine, DisketteReadTest, nullptr, 0, 0};
constexpr TestAction kDisketteRandom{ActionKind::Routine, DisketteRandomTest, nullptr, 0, 0};
constexpr TestAction kAppLoad{ActionKind::Routine, AppLoadTest, nullptr, 0, 0};
constexpr TestAction kExcel{ActionKind::Routine, ExcelTest, nullptr, 0, 0};
constexpr TestAction kDeScribe{ActionKind::Routine, DeScribeTest, nullptr, 0, 0};
constexpr TestAction kUser{ActionKind::Routine, UserTest, nullptr, 0, 0};

constexpr TestAction Graphics(uint32_t message, int32_t workload) {
    return {ActionKind::Graphics, nullptr, nullptr, workload, message};
}

const TestAction kActions[kTestCount] = {
    {ActionKind::RoutineWithCount, nullptr, FloatingPointRoutine, 8000, 0},
    {ActionKind::RoutineWithCount, nullptr, IntegerTest, 700, 0},
    {ActionKind::RoutineWithCount, nullptr, DataMovementTest, 5000, 0},
    {ActionKind::Routine, MemoryAccessTest, nullptr, 0, 0},
    {ActionKind::RoutineWithCount, nullptr, SieveTest, 0, 0},
    {ActionKind::Routine, CyclesTest, nullptr, 0, 0},
    {ActionKind::Routine, DhrystoneTest, nullptr, 0, 0},
    kDiskWrite,
    kDiskRead,
    kDiskRandom,
    kDisketteWrite,
    kDisketteRead,
    kDisketteRandom,
    Graphics(kMsgMetafile, 0),
    Graphics(kMsgBitBlt, 10),
    Graphics(kMsgScale, 1),
    Graphics(kMsgText, 70),
    Graphics(kMsgSimpleVectors, 5),
    Graphics(kMsgComplexVectors, 0),
    Graphics(kMsgFilledVectors, 0),
    Graphics(kMsgHanoi, 0),
    kAppLoad,
    kExcel,
    kDeScribe,
    kUser,
    {ActionKind::None, nullptr, nullptr, 0, 0},
    {ActionKind::None, nullptr, nullptr, 0, 0},
    {ActionKind::None, nullptr, nullptr, 0, 0},
    {ActionKind::None, nullptr, nullptr, 0, 0},
};
} // namespace

void RunTestAction(int testId) {
    if (testId < 0 || testId >= kTestCount)
        return;
    const TestAction& action = kActions[testId];
    switch (action.kind) {
    case ActionKind::Routine:
        action.routine();
        break;
    case ActionKind::RoutineWithCount:
        action.routineWithCount(action.count);
        break;
    case ActionKind::Graphics:
        if (GraphicsTestWindow)
            GraphicsRequest(action.message, action.count);
        break;
    case ActionKind::None:
        break;
    }
}
