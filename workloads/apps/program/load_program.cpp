// The small program that Application Load starts: it ends at once, by itself, with exit code 0.
// The build pads the file behind the program's own bytes so that it is also a sizeable data piece
// of the disk read tests; the padding is never loaded.
int main() {
    return 0;
}
