#include "link/HidapiController.h"

namespace servoprog::link {
namespace {

// Placeholder until the hidapi backend lands: sees no devices.
class NoDevices : public HidController {
public:
    void SetListener(HidListener*) override {}
    void ProcessEvents() override {}
    ClaimResult Claim(std::uint16_t, std::uint16_t) override { return {}; }
    void Release(HidDevice*) override {}
};

}  // namespace

std::unique_ptr<HidController> MakeHidapiController() { return std::make_unique<NoDevices>(); }

}  // namespace servoprog::link
