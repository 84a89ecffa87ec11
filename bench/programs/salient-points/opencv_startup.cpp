// A program that does nothing, linked (with --no-as-needed, so the loader really maps them) with
// the OpenCV modules the literal baseline uses: the start-up cost those modules add.
int main() { return 0; }
