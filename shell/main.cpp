// The program entry: hands over to the shell's run routine.
#include "shell/run.h"

int main(int argc, char** argv) { return zorvant::shell::run(argc, argv); }
