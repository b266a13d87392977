// Writes the macOS application bundle's Info.plist from the configuration record, so that the
// bundle names itself as the running program does. Run when the bundle is built.
#include <fstream>
#include <iostream>

#include "config/configuration.hpp"
#include "native/info_plist.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: karvelqorva_info_plist <Info.plist> <executable name> <icon file name>\n";
    return 2;
  }
  const auto info = kq::native::bundle_info(kq::config::make_configuration(), argv[2], argv[3]);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << kq::native::info_plist(info);
  out.close();
  if (!out) {
    std::cerr << "karvelqorva_info_plist: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
