#pragma once

#include <string>

#include "link/HidDevice.h"

namespace servoprog::link {

// What the program knows about the adapter and the servo behind it. One instance lives as long as
// the program; detection changes it, the commands consult it before they touch the servo.
struct LinkState {
    // The claimed adapter, or none. (Qualified: the member shares the name of its type.)
    ::servoprog::link::HidDevice* HidDevice = nullptr;
    // An adapter is claimed and its configuration confirmed; polling and commands need it.
    bool AdapterReady = false;
    // "Adapter remove!" is logged on detach only while this is set.
    bool AdapterAnnounced = false;
    // A poll cycle is under way, or its probe transfer failed; commands refuse while it is set.
    bool PollBusy = false;
    // A servo was present in the last poll cycle, and in the one before it.
    bool ServoPresent = false;
    bool ServoWasPresent = false;
    // Which probe the next cycle sends while no servo is present: 0 the short, 1 the long one.
    int ProbeAlternate = 0;
    // Family code of the servo in use (438, 760, 850, 851, 855), 0 for none.
    int ServoFamily = 0;
    // The name read from the identified servo, at most 8 characters.
    std::string ServoName;
};

}  // namespace servoprog::link
