// DriveDesk: the program's entry.
#include "DriveDeskMain.h"

int main(int argc, char **argv)
{
    return DriveDeskMain(argc, argv);
}
