// What every executable does first, before it opens any file.
#pragma once

namespace salient {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that no file the run
// opens later can take a standard stream's number (a program started by cron or a daemon may get
// them closed, and its data file would then receive the console text). Then ignores SIGPIPE: a
// console whose reader has gone turns into failed console writes, which change neither the data
// work nor the exit status, instead of a signal that kills the run. Programs that this process
// starts get the default dispositions back (see runChildProcess).
void prepareStandardStreams() noexcept;

}  // namespace salient
