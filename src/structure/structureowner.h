// The structure file as a run holds it: the stream it was read from and the model read from it, both
// given back when their owner ends.
#ifndef SIGTABLE_STRUCTUREOWNER_H
#define SIGTABLE_STRUCTUREOWNER_H

#include "reader/fileowner.h"
#include "structure/chipfile.h"

namespace sigtable::structure {

// The stream stays open while the model (`root`) is in use, so that no output is written over the file by
// another name.
struct structure_owner {
  reader::file_owner in;
  structure_file root;
};

} // namespace sigtable::structure

#endif
