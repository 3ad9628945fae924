#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Clock.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::link {

// The value of the command-line option --simulate: a family of SimulatedServo::kFamilies, or
// "none" (given as 0) for an adapter without a servo. Anything else gives none and an error text.
std::optional<int> ParseSimulateFamily(std::string_view text, std::string& error);

// A simulated adapter, plugged in and configured, with a servo of the family (0: none).
// Its servo's bootloader speaks the given settings.
std::unique_ptr<SimulatedAdapter> MakeSimulatedController(Clock& clock, int family, const BootSettings& boot = {});

}  // namespace servoprog::link
