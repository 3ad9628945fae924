#pragma once

#include <memory>

#include "link/HidDevice.h"

namespace servoprog::link {

// The real USB adapter through hidapi (hidraw). On Linux arrivals and removals come from a libudev
// monitor on the hidraw subsystem; elsewhere from enumeration at most every 500 ms. EventFd() is
// readable at start, so that the first ProcessEvents() announces every device already present,
// after each monitor event, and after a transfer has found its device gone; that unplug is delivered
// at the next ProcessEvents().
std::unique_ptr<HidController> MakeHidapiController();

}  // namespace servoprog::link
