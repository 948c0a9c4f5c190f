// Tamrix Display: the entry point.
#include "app/tamrix_main.h"

int main(int argc, char** argv) { return TamrixMain(argc, argv); }
