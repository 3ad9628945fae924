#pragma once

#include <memory>

#include "core/Clock.h"
#include "link/HidDevice.h"

namespace servoprog::link {

// The real USB adapter through hidapi (hidraw). On Linux arrivals and removals come from a libudev
// monitor on the hidraw subsystem; EventFd() is readable at start, so that the first
// ProcessEvents() announces every device already present, after each monitor event, and after a
// transfer has found its device gone (that unplug is delivered at the next ProcessEvents()).
// Where udev is missing or its monitor cannot be opened, this falls back to the polling controller.
std::unique_ptr<HidController> MakeHidapiController();

// Finds devices by enumeration, at most every 500 ms of the clock, with no event descriptor: the
// front end calls ProcessEvents() on a timer. What builds without udev use.
std::unique_ptr<HidController> MakeHidapiPollingController(const Clock& clock);

}  // namespace servoprog::link
