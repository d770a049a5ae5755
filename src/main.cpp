// The Fieldreel executable: the desktop application, or the cheer-analysis child
// process when started with --jubel-analyse.
#include "shell/einstieg.hpp"

int main(int argc, char** argv) { return fieldreel::shell::einstieg(argc, argv); }
