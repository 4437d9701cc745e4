#include "app_main.h"

// The vector keeps the program's name as its first element.
int main(int argc, char** argv) { return tesk::app::app_main(std::vector<std::string>(argv, argv + argc)); }
