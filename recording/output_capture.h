// What a module writes to standard output during one call from the host, taken for the
// trace and passed on unchanged.
//
// During the call, descriptor 1 is pointed at a file of its own (the C library's standard
// output is flushed at each switch); at the call's end it points back where it did, and the
// file's bytes go on to it in the order they came. So whatever reaches descriptor 1 through
// the process's C run time is taken: printf, puts, std::cout, write(1, ...). Bytes written
// straight to the Windows console handle, or still held at the call's end in a buffer of a
// run time of the module's own (gfortran's unit 6 when standard output is a regular file),
// are not; they reach the host as they would without the capture.
//
// What the host's own routines write during a service call (pause .. resume) is passed on
// in its place but is not the module's. On Windows the bytes are those the C run time was
// handed, before its text mode turns each "\n" into "\r\n" on the way to the host.
#pragma once

#include <string>

namespace zel::output_capture {

// Whether a capture can be made at all; tried once. With a path, the file the capture goes
// through is that one, kept while the process lives: a process that dies during a call
// leaves there what the module wrote in it, which never reached the host. Without one (or
// when it cannot be created), a temporary file.
bool available(const std::string& keep_as = std::string());
// At a clean end: the file closed, and removed when it was named.
void discard();

// Around one call. Calls do not nest within one capture; a capture made inside another's
// call (a recording module under `zelhost --record`) hands its bytes on to the outer one.
void begin();
void pause();
void resume();
// What the module wrote since begin, less what was written between pause and resume.
const std::string& end();

}  // namespace zel::output_capture
