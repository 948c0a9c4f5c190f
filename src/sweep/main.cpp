// tamrix-sweep: the entry point.
#include "sweep/sweep_main.h"

int main(int argc, char** argv) { return SweepMain(argc, argv); }
