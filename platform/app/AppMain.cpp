// The entry point of every program built on the application object.
#include "platform/app/WinApp.h"

int main(int argc, char** argv) { return platform::RunApplication(argc, argv); }
