#pragma once

#include <memory>

#include "link/HidDevice.h"

namespace servoprog::link {

// The real USB adapter through hidapi (hidraw). On Linux arrivals and removals come from a libudev
// monitor on the hidraw subsystem; elsewhere from enumeration at most every 500 ms.
std::unique_ptr<HidController> MakeHidapiController();

}  // namespace servoprog::link
