// A program that does nothing, built and linked as salient-points is (the same compiler, flags and
// dynamic C++ runtime): the floor of the tool's start-up time.
int main() { return 0; }
