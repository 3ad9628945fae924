#pragma once

#include "commands/Session.h"
#include "firmware/FirmwareUpdate.h"

namespace servoprog::commands {

struct UpdateResult {
    firmware::UpdateEnd end = firmware::UpdateEnd::NotConnected;
    bool ok = false;        // "Success Update!"
    bool badImage = false;  // the chosen file is missing, damaged or not an image for this servo
};

// UPF (imgUPFClick): updates the servo's firmware from an image the person chooses, through the
// servo's bootloader, over the session's link. The poll timer is stopped through its interface
// and restarted as the procedure's end requires; step 3's Read is the Read command.
UpdateResult UpdateCommand(Session& session);

}  // namespace servoprog::commands
