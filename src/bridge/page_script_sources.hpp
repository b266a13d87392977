// The page scripts of src/bridge/scripts/, embedded when the program is built.
#pragma once

#include <string_view>

namespace kq::bridge {

// The text of the script file with this stem; empty when there is none.
std::string_view page_script_source(std::string_view name);

}  // namespace kq::bridge
