// main.cpp - kelvra, the TALIM program lister and formatter.
#include "app/startup.h"

int main(int argc, char** argv)
{
    return kelvra::runMain(argc, argv);
}
