// The program's entry: everything, from the window or --headless to the exit code, is run_app's;
// the entry hands it the GTK window, which only the program and the window test link.

#include "app/shell_gtk.hpp"
#include "app/startup.hpp"

int main(int argc, char** argv) {
  return zelvorin::app::run_app(argc, argv, zelvorin::app::run_window_shell);
}
