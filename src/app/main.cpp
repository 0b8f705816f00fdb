/*
 * Passes the command line to the shell, whose result becomes the exit status.
 */
#include "shell/app.hpp"

int main(int argc, char** argv) { return orlan::shell::run(argc, argv); }
