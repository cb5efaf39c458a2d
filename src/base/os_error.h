// Operating-system errors as text.
#pragma once

#include <string>

namespace kolmi {

// The system's description of the error number, as strerror gives it.
std::string os_error_description(int error_number);

// The form pages receive: "<description> (os error <n>)".
std::string os_error_text(int error_number);

}  // namespace kolmi
