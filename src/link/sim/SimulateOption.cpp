/*
 * Turns the --simulate option text into a servo family number, and builds the simulated adapter
 * that option asks for.
 */
#include "link/sim/SimulateOption.h"

#include <charconv>

namespace servoprog::link {

std::optional<int> ParseSimulateFamily(std::string_view text, std::string& error)
{
    if (text == "none")
        return 0;
    int family = 0;
    // Trailing text such as "7x" leaves end short of the text's end, so the value is refused
    // whatever the number.
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), family);
    if (result == std::errc{} && end == text.data() + text.size() && SimulatedServo::IsKnownFamily(family))
        return family;
    error = "--simulate takes a servo family (" + FamilyListText() + ") or none, not \"" + std::string(text) + "\"";
    return std::nullopt;
}

std::unique_ptr<SimulatedAdapter> MakeSimulatedController(Clock& clock, int family, const BootSettings& boot)
{
    // true plugs unit 0 at once. The boot settings go in before PlugServo, so the servo's
    // bootloader is attached with them.
    auto controller = std::make_unique<SimulatedAdapter>(clock, true);
    controller->SetBootSettings(boot);
    if (family != 0)
        controller->PlugServo(family);
    return controller;
}

}  // namespace servoprog::link
