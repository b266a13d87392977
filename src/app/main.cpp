#include "app/run.hpp"

int main(int argc, char** argv) {
  return kq::app::run(argc, argv);
}
