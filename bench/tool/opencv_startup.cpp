// A program that does nothing, linked (with --no-as-needed, so the loader really maps them) with
// the same OpenCV modules as salient-points: the floor of the tool's start-up time.
int main() { return 0; }
