// A stand-in program for the application checks: appends one line to the file named by
// KS_RECORD with whether it leads a process group of its own and every argument it got,
// separated by '|'. KS_RECORD_DELETE names a file it removes before it ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("KS_RECORD");
    if (record) {
        std::string line = getpgrp() == getpid() ? "own-group" : "shared-group";
        for (int i = 0; i < argc; ++i)
            line += std::string("|") + argv[i];
        if (FILE* out = std::fopen(record, "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
    if (const char* victim = std::getenv("KS_RECORD_DELETE"))
        std::remove(victim);
    return 3;
}
