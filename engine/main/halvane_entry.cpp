// Placeholder entry until the command line and driver land.
int halvane_main(int, char**) { return 0; }
