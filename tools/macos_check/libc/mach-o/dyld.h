// <mach-o/dyld.h>, the declaration the program uses (man dyld(3)): the path the executable was
// started by; -1 with *bufsize set to the size needed when buf is too small.
#pragma once
#include <stdint.h>
extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
