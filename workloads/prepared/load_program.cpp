// The small program that Application Load starts: it ends at once, by itself, with exit code 0.
// Its prepared copy in the cache is padded behind the program's own bytes so that it is also a
// sizeable data piece of the disk read tests; the padding is never loaded.
int main() {
    return 0;
}
