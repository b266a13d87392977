// The library entry of the program.
#pragma once

namespace kq::app {

// Builds and runs the application; returns the process's exit status. Arguments have no effect.
int run(int argc, char** argv);

}  // namespace kq::app
