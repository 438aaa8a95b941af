// The index of a folder of symbol libraries kept between runs in a cache file, so that a run reads
// only the libraries that its chips' symbols stand in. What the index holds is left to parts/, which
// trusts none of it.
#ifndef SIGTABLE_PARTSCACHE_H
#define SIGTABLE_PARTSCACHE_H

#include "parts/parts.h"

#include <string>

namespace sigtable::forms {

// The cache file of FOLDER's index: in $XDG_CACHE_HOME/sigtable/, else ~/.cache/sigtable/; empty when
// neither can be named.
std::string cache_file(const std::string &folder);

// BOOK's load, recall and keep_index over its libraries and the cache file CACHE (none when empty). A
// library is recalled when the cache holds its index under its path, size and modification time as
// they are now; a cache that cannot be read, is cut short or is of another version is passed over and
// written anew, and one that cannot be written leaves the run without it, and without a word.
void cache_parts(parts::part_book &book, const std::string &cache);

} // namespace sigtable::forms

#endif
