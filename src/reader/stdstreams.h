// The program's standard streams: each kept open, and the check of the last output written on one.
#ifndef SIGTABLE_STDSTREAMS_H
#define SIGTABLE_STDSTREAMS_H

namespace sigtable::reader {

// Gives each standard stream that the caller closed /dev/null, opened the other way round, before any
// file is opened.
void keep_standard_streams();

// True when something written on standard output was lost; every output is checked so.
bool output_was_lost();

} // namespace sigtable::reader

#endif
