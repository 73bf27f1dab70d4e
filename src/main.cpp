// The program's entry: everything, from the window or --headless to the exit code, is run_app's.

#include "app/startup.hpp"

int main(int argc, char** argv) { return zelvorin::app::run_app(argc, argv); }
