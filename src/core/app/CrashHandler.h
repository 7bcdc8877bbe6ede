#pragma once

// Leaves a stack trace in the log file (and on standard error) when the process dies of a fatal
// signal: segmentation fault, abort, bus error, floating-point exception, illegal instruction.
// The signal is then raised again with its default action, so the process still ends as it would.
namespace CrashHandler {

void install();

} // namespace CrashHandler
