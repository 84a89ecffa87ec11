// The foundation below every other library: files, descriptors and the error value. It knows
// nothing of contours or of any file format.
// clang-format off
//   Status              ok, or a failure: its StatusKind (usage, cannot read,  status.hpp
//                       cannot write, bad data, out of memory, interrupted)
//                       and one line
//   Result<T>           a T, or a failed Status                                status.hpp
//   UniqueFd            the one owner of a file descriptor, closed when it goes unique_fd.hpp
//   FileWriter          the one buffered file writer; every failed write and   file_writer.hpp
//                       the close are remembered, shown by ok() and reported by
//                       close(); appendField for binary fields, never split
//   FileReader          the one buffered file reader: exact reads, skips, what a   file_reader.hpp
//                       regular file still holds; readAll for a whole file
//   appendNumber        "%d" and one character, appended to a string          file_writer.hpp
//   isSameFile          whether two names (or a descriptor and a name) reach    same_file.hpp
//                       one file, by device and inode
//   InterruptionPoll    whether a signal asks a retried system call or a long   interruption.hpp
//                       computation to stop, where the process installs a check
//   addressSpaceLeft    what an address-space limit still allows; the threads   address_space.hpp
//                       that fit in half of it
// clang-format on
#pragma once

#include "io/address_space.hpp"
#include "io/file_reader.hpp"
#include "io/file_writer.hpp"
#include "io/interruption.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"
