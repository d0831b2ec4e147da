// Kestrelon: an interactive system benchmark.
int RunKestrelon(int argc, char** argv);

int main(int argc, char** argv) { return RunKestrelon(argc, argv); }
