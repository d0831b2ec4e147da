// Data movement: string copies, searches, appends and a bitwise mask over 256-byte buffers.
#include <cstring>

#include "workloads/cpu/cpu.h"

namespace {
char MaskBuffer[256];
volatile int32_t rep;

// AndBuffers: MaskBuffer = first AND second, byte by byte, then the mask string into first.
void AndBuffers(char* first, const char* second) {
    for (int i = 0; i < 256; ++i)
        MaskBuffer[i] = static_cast<char>(first[i] & second[i]);
    KeepMemory(MaskBuffer);
    std::strcpy(first, MaskBuffer);
}
} // namespace

int DataMovementTest(int32_t n) {
    // Each pass writes the first 255 bytes of the buffers before reading them; the last bytes
    // are read (S1's by the mask, S2's by the reversal) but never written, so they start at 0.
    char S1[256], S2[256], S3[256];
    S1[255] = S2[255] = S3[255] = 0;
    const int32_t k = InnerRepetitionsOf(TestDataMovement);
    TimerStart(1);
    for (int32_t pass = 0; pass < k; ++pass) {
    for (rep = 0; rep < n; Step(rep)) {
        for (int j = 0; j < 255; ++j) {
            S1[j] = static_cast<char>((j % 255) + 1);
            S2[j] = static_cast<char>((j % 254) + 2);
            S3[j] = static_cast<char>(static_cast<unsigned char>(S2[j]) + static_cast<unsigned char>(S1[j]));
        }
        S1[254] = S2[254] = S3[254] = 0;
        KeepMemory(S1);
        std::strcpy(S2, S1);
        if (HaltPending())
            return ReportHalted(TestDataMovement);
        std::strcpy(S1, S3);
        if (HaltPending())
            return ReportHalted(TestDataMovement);
        for (int j = 0; j < 255; ++j)
            S3[j] = S2[255 - j];
        if (char* z = std::strrchr(S1, 'Z'))
            *z = 'A';
        if (char* a = std::strchr(S1, 'A'))
            *a = 'Z';
        S1[126] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
        std::strncat(S1, S3, 126); // a bounded append is the workload
#pragma GCC diagnostic pop
        AndBuffers(S1, S2);
        KeepMemory(S1);
        KeepMemory(S2);
        KeepMemory(S3);
    }
    }
    if (HaltPending())
        return ReportHalted(TestDataMovement);
    TimerStop(1);
    ReportRepeatedTime(TestDataMovement, "Time %.3f seconds\n", k);
    return 0;
}
