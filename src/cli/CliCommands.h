#pragma once

#include "cli/CliFrontEnd.h"
#include "cli/Json.h"
#include "cli/Servoctl.h"
#include "commands/Session.h"

namespace servoprog::cli {

// Runs options.command over the session, fills the JSON result and prints the plain result on
// stdout; returns the exit code.
int RunCommand(const Options& options, commands::Session& session, FrontEnd& frontEnd, Environment& environment,
    Json& result);

}  // namespace servoprog::cli
