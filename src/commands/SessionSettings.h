#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "files/RawDump.h"
#include "link/BootProtocol.h"
#include "link/Transport.h"

namespace servoprog::commands {

// The settings a session works with, each with its default when the settings file has no usable
// value for it.
struct SessionSettings {
    int readTimeoutMs = link::kDefaultReadTimeoutMs;    // readTimeoutMs
    link::BootSettings boot;                            // firmwareKeyByte, bootQueryPattern, bootExitPattern
    files::RawDumpKey rawDumpKey = files::kDefaultRawDumpKey;  // rawDumpKey, 32 hex digits
};

// Reads the session's settings; every malformed value is named in problems and its default used.
SessionSettings ReadSessionSettings(const Settings& settings, std::vector<std::string>& problems);

}  // namespace servoprog::commands
