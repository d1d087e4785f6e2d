// Program entry of the halvane engine; the real work is in the engine library.
int halvane_main(int argc, char** argv);

int main(int argc, char** argv) { return halvane_main(argc, argv); }
