// The whole run of the program: start-up, message loop and exit. main()
// only calls it, so that a test program can run the same.
#pragma once

// The exit code of the process: 0 after a normal run, 1 when the start-up
// ended the program.
int DriveDeskMain(int argc, char **argv);
