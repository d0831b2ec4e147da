// What a test is, in one record: its name and keyword, where its check box stands, its group, what
// its figure is, what the runner does to run it, how it is fitted and what its record holds. The
// one table of these records lives in runner/tests.cpp, where it may name the workloads' routines;
// the runner, the figures, the recorder, the macro functions, the window and the command line all
// read it. Adding a test is its routine's file and one entry there.
#pragma once

#include <cstdint>

// Which figure is the better one.
enum class Better { Lower, Higher };

// How a test's figure follows from its end: seconds as measured, or an amount per second.
enum class FigureKind {
    Seconds,        // the measured interval itself
    CountPerSecond, // the run's count divided by the interval (iterations, Dhrystones)
    MegaPerSecond,  // a fixed number of millions divided by the interval (cycles)
    BytesPerSecond, // the bytes moved, in megabytes (2^20) per second
    Score,          // a reference time divided by the interval
};

// The groups the command line selects by name ("cpu", "disk", ...); see kTestGroupNames.
enum TestGroup : int {
    GroupNone,
    GroupCpu,
    GroupDisk,
    GroupDiskette,
    GroupVideo,
    GroupApps,
    GroupUser,
    GroupCpuScore,
    GroupComposite,
    GroupAll, // not a test's own group: every test with a check box
};

// The parts of an execution's record besides its figure, status and line.
enum RecordPart : uint32_t {
    RecordCount = 1u << 0,        // "count": the runner's fixed count, or the count field's when 0
    RecordHanoi = 1u << 1,        // "disks" and "size" of the Hanoi fields
    RecordDrive = 1u << 2,        // "drive", "directory", "cache" and "bytes" of a disk test
    RecordWindow = 1u << 3,       // "window": the graphics window's size
    RecordDirectory = 1u << 4,    // "directory": the program files' directory of the test's field
    RecordUserCommands = 1u << 5, // "setup", "timed" and "cleanup": the user's three commands
    RecordRanges = 1u << 6,       // details "ranges": Memory Access's range sizes and walk times
    RecordSums = 1u << 7,         // details "sums": a composite's three sums
};

// What the runner does for one execution: call a routine (with its argument), or hand a graphics
// request with its workload to the graphics window and wait for it.
struct TestAction {
    int (*routine)() = nullptr;
    int (*routineWithArgument)(int32_t) = nullptr;
    int32_t argument = 0; // the routine's argument; with RecordCount the count of its work
    uint32_t request = 0; // graphics request (shell/ids.h)
    int32_t workload = 0; // the request's workload
};
constexpr TestAction Call(int (*routine)()) {
    return {routine, nullptr, 0, 0, 0};
}
constexpr TestAction Call(int (*routine)(int32_t), int32_t argument) {
    return {nullptr, routine, argument, 0, 0};
}
constexpr TestAction Draw(uint32_t request, int32_t workload) {
    return {nullptr, nullptr, 0, request, workload};
}

// What a test's figure is and the fixed parts of how it is computed.
struct FigureDescription {
    const char* figure = nullptr; // what the value is, for people
    const char* unit = nullptr;
    Better better = Better::Lower;
    FigureKind kind = FigureKind::Seconds;
    double constant = 0;       // MegaPerSecond: the millions; Score: the reference time
    double minimumSeconds = 0; // a shorter run is reported as not long enough (0: no minimum)
};

struct TestDescription {
    int id = -1;                      // its TestId
    const char* name = nullptr;       // as the window and the pane show it (the entry's Name)
    const char* keyword = nullptr;    // macro, command line and record keyword; nullptr: none
    int page = -1;                    // the notebook page of its check box; -1: none
    uint16_t checkBox = 0;            // its check box (TestCheckBox(id)); 0: none
    TestGroup group = GroupNone;      // its group on the command line
    FigureDescription figure = {};    // no figure when figure.unit is nullptr
    TestAction action = {};           // what the runner does (nothing when all is empty)
    bool draws = false;               // it draws in the graphics window (its own request, or a mix's)
    uint16_t countField = 0;          // the page's entry field that holds its count; 0: none
    int countDigits = 0;              // the digits the count field takes
    int32_t countDefault = 0;         // the count before a profile or the user names one
    int32_t countLimit = 0;           // the largest count the field takes
    int32_t fitLargest = 0;           // fitting: the largest count the field shows whole; 0: fixed work
    const char* profileKey = nullptr; // tunable (fitted, with a repetition factor) when not nullptr
    uint32_t record = 0;              // RecordPart bits
};

// The command line's group names, in the order its help lists them.
struct TestGroupName {
    TestGroup group;
    const char* name;
};
inline constexpr TestGroupName kTestGroupNames[] = {
    {GroupCpu, "cpu"},   {GroupDisk, "disk"}, {GroupDiskette, "diskette"},  {GroupVideo, "video"},
    {GroupApps, "apps"}, {GroupAll, "all"},   {GroupCpuScore, "cpu-score"}, {GroupComposite, "composite"},
};
