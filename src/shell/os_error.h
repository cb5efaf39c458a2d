// The text form of an operating-system error that pages receive: "<description> (os error <n>)".
#pragma once

#include <string>

namespace kolmi::shell {

std::string os_error_text(int error_number);

}  // namespace kolmi::shell
