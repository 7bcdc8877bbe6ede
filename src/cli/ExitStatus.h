#pragma once

// The program's exit statuses, as its help and the README list them.
namespace ExitStatus {

constexpr int SUCCESS = 0;
// The command could not do its job (CommandFailure, or results lost on standard output).
constexpr int FAILURE = 1;
// The command line cannot be acted on (UsageError).
constexpr int USAGE = 2;
// calibrate: the calibration was written to the device and printed, but it could not be added
// to the calibration history.
constexpr int HISTORY_NOT_WRITTEN = 3;

} // namespace ExitStatus
