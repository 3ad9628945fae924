#pragma once

#include "link/HidDevice.h"

namespace servoprog::link {

// A HID side with no devices at all: nothing arrives and every claim finds nothing. The program
// runs on it with --no-adapters, e.g. to time its start-up without touching the USB bus.
class NoAdapters : public HidController {
public:
    void SetListener(HidListener*) override {}
    void ProcessEvents() override {}
    ClaimResult Claim(std::uint16_t, std::uint16_t) override { return {}; }
    void Release(HidDevice*) override {}
};

}  // namespace servoprog::link
