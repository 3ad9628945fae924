/*
 * Runs the firmware update with the session's transport, link, timer, log, person, clock, boot
 * settings and cipher, and folds its end into an UpdateResult.
 */
#include "commands/UpdateCommand.h"

#include "commands/ServoCommands.h"
#include "firmware/Bootloader.h"
#include "firmware/ImageCipher.h"

namespace servoprog::commands {

UpdateResult UpdateCommand(Session& session)
{
    // The last member re-reads the servo through ReadCommand, whose result is discarded.
    firmware::UpdateContext context{session.Transport(), session.Link(), session.tmr1(), session.Log(),
        session.person(), session.GetClock(), session.Settings().boot, firmware::DecipherWith(session.xs1()),
        firmware::DefaultRandomSource(), [&session] { ReadCommand(session); }};
    UpdateResult result;
    result.end = firmware::FirmwareUpdate(std::move(context)).Run();
    using firmware::UpdateEnd;
    result.ok = result.end == UpdateEnd::Success;
    // Groups the ends caused by the chosen file rather than by the link.
    result.badImage = result.end == UpdateEnd::FileUnreadable || result.end == UpdateEnd::NotAnImage
        || result.end == UpdateEnd::DamagedImage || result.end == UpdateEnd::WrongBootloader
        || result.end == UpdateEnd::WrongModel;
    return result;
}

}  // namespace servoprog::commands
