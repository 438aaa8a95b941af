// Keeps the index of a folder of symbol libraries in a cache file, keyed by each library's path, size
// and modification time, and gives it back while they hold. The file is written as every output is,
// whole and renamed in place; what is in it is checked by parts/ against the text read.
#include "forms/partscache.h"

#include "reader/fileowner.h"
#include "reader/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::parts;

namespace {

// The first line of a cache file: another version's is passed over.
constexpr std::string_view CACHE_HEAD = "sigtable symbol index 1\n";
constexpr std::string_view CACHE_END = "end\n";

// What a library was when it was indexed.
struct library_stamp {
  long long size = -1;
  long long seconds = 0;
  long long nanoseconds = 0;
  bool operator==(const library_stamp &o) const {
    return size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds;
  }
};

library_stamp stamp_of(const struct stat &st) {
  return library_stamp{static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                       static_cast<long long>(st.st_mtim.tv_nsec)};
}

struct cached_library {
  library_stamp stamp;
  library_index index;
};

// What the book's routines share: the cache as it was read, and the stamp of each library's text as it
// was last read or recalled.
struct cache_state {
  std::vector<std::string> names; // the book's libraries, by their names in the folder
  std::vector<std::string> paths; // and as they are opened
  std::string file;
  bool read = false;
  std::unordered_map<std::string, cached_library> libraries;
  std::vector<library_stamp> stamps;
};

// A reader of the cache's text that fails for good at the first thing out of place.
struct cache_reader {
  const std::string &text;
  std::size_t at = 0;
  bool failed = false;
};

long long read_number(cache_reader &r, char end) {
  long long n = 0;
  std::size_t digits = 0;
  while (r.at < r.text.size() && r.text[r.at] >= '0' && r.text[r.at] <= '9' && digits < 18) {
    n = n * 10 + (r.text[r.at++] - '0');
    ++digits;
  }
  if (digits == 0 || r.at >= r.text.size() || r.text[r.at] != end) {
    r.failed = true;
    return 0;
  }
  ++r.at;
  return n;
}

// LENGTH bytes and a line break.
std::string read_counted_text(cache_reader &r, long long length) {
  if (r.failed || length < 0 || static_cast<unsigned long long>(length) >= r.text.size() - r.at ||
      r.text[r.at + static_cast<std::size_t>(length)] != '\n') {
    r.failed = true;
    return "";
  }
  std::string s = r.text.substr(r.at, static_cast<std::size_t>(length));
  r.at += static_cast<std::size_t>(length) + 1;
  return s;
}

// One library's entry: its path, stamp, fault and symbols.
bool read_entry(cache_reader &r, std::unordered_map<std::string, cached_library> &libraries) {
  long long path_length = read_number(r, ' ');
  cached_library entry;
  entry.stamp.size = read_number(r, ' ');
  entry.stamp.seconds = read_number(r, ' ');
  entry.stamp.nanoseconds = read_number(r, ' ');
  long long fault_length = read_number(r, ' ');
  long long tops = read_number(r, '\n');
  std::string path = read_counted_text(r, path_length);
  entry.index.fault = read_counted_text(r, fault_length);
  for (long long t = 0; t < tops && !r.failed; ++t) {
    long long offset = read_number(r, ' ');
    std::string name = read_counted_text(r, read_number(r, '\n'));
    entry.index.tops.emplace_back(std::move(name), static_cast<std::size_t>(offset));
  }
  if (!r.failed) {
    libraries[path] = std::move(entry);
  }
  return !r.failed;
}

// The libraries of the cache file's TEXT; none when any of it is out of place.
std::unordered_map<std::string, cached_library> parse_cache(const std::string &text) {
  std::unordered_map<std::string, cached_library> libraries;
  if (text.compare(0, CACHE_HEAD.size(), CACHE_HEAD) != 0) {
    return {};
  }
  cache_reader r{text, CACHE_HEAD.size()};
  while (!r.failed && text.compare(r.at, std::string::npos, CACHE_END) != 0) {
    if (!read_entry(r, libraries)) {
      return {};
    }
  }
  return libraries;
}

void read_cache(cache_state &state) {
  state.read = true;
  file_owner in(state.file.empty() ? nullptr : std::fopen(state.file.c_str(), "rb"));
  if (in.fp == nullptr) {
    return;
  }
  std::string text;
  if (read_whole(in.fp, text)) {
    state.libraries = parse_cache(text);
  }
}

bool write_entry(FILE *fp, const std::string &path, const library_stamp &stamp, const library_index &index) {
  if (std::fprintf(fp, "%zu %lld %lld %lld %zu %zu\n", path.size(), stamp.size, stamp.seconds,
                   stamp.nanoseconds, index.fault.size(), index.tops.size()) < 0 ||
      std::fprintf(fp, "%s\n%s\n", path.c_str(), index.fault.c_str()) < 0) {
    return false;
  }
  for (const auto &[name, offset] : index.tops) {
    if (std::fprintf(fp, "%zu %zu\n", offset, name.size()) < 0 ||
        std::fwrite(name.data(), 1, name.size(), fp) != name.size() || std::fputc('\n', fp) == EOF) {
      return false;
    }
  }
  return true;
}

// The whole index of the libraries whose text was read, under the stamps of that text.
void write_cache(const cache_state &state, const std::vector<library_index> &index) {
  std::size_t slash = state.file.rfind('/');
  mkdir(state.file.substr(0, state.file.rfind('/', slash - 1)).c_str(), 0700);
  mkdir(state.file.substr(0, slash).c_str(), 0700);
  text_output out;
  open_fault fault = OPEN_OK;
  if (!create_text_output(state.file.c_str(), nullptr, &out, &fault)) {
    return;
  }
  int error = write_text_output(
      &out,
      [&](FILE *fp) {
        if (std::fwrite(CACHE_HEAD.data(), 1, CACHE_HEAD.size(), fp) != CACHE_HEAD.size()) {
          return false;
        }
        for (std::uint32_t k = 0; k < index.size(); ++k) {
          // A name with a line break in it is no path the reader takes back; nor a library not read.
          if (!index[k].unreadable && state.stamps[k].size >= 0 &&
              state.names[k].find('\n') == std::string::npos &&
              !write_entry(fp, state.names[k], state.stamps[k], index[k])) {
            return false;
          }
        }
        return std::fwrite(CACHE_END.data(), 1, CACHE_END.size(), fp) == CACHE_END.size();
      },
      false);
  (void)error; // a cache not written is made again next time
}

// The whole of library K into TEXT, and what it was when read into its stamp; false, with errno, when
// it cannot be read.
bool load_library(cache_state &state, std::uint32_t k, std::string &text) {
  file_owner in(std::fopen(state.paths[k].c_str(), "rb"));
  if (in.fp == nullptr) {
    return false;
  }
  struct stat st {};
  state.stamps[k] = fstat(fileno(in.fp), &st) == 0 ? stamp_of(st) : library_stamp{};
  return read_whole(in.fp, text);
}

bool recall_library(cache_state &state, std::uint32_t k, library_index &index) {
  if (!state.read) {
    read_cache(state);
  }
  struct stat st {};
  auto found = state.libraries.find(state.names[k]);
  if (found == state.libraries.end() || stat(state.paths[k].c_str(), &st) != 0 ||
      !(stamp_of(st) == found->second.stamp)) {
    return false;
  }
  state.stamps[k] = found->second.stamp;
  // Each library is recalled once per run.
  index = std::move(found->second.index);
  state.libraries.erase(found);
  return true;
}

} // namespace

std::string cache_file(const std::string &folder) {
  const char *xdg_cache_home = std::getenv("XDG_CACHE_HOME");
  const char *home = std::getenv("HOME");
  std::string root = xdg_cache_home != nullptr && xdg_cache_home[0] == '/' ? xdg_cache_home
                     : home != nullptr && home[0] == '/'                   ? std::string(home) + "/.cache"
                                                                           : "";
  if (root.empty()) {
    return "";
  }
  // A folder's own file, by a hash of its name that is the same in every run.
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : folder) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char name[32];
  std::snprintf(name, sizeof name, "index-%016llx", static_cast<unsigned long long>(hash));
  return root + "/sigtable/" + name;
}

void cache_parts(part_book &book, const std::string &cache) {
  auto state = std::make_shared<cache_state>();
  // The file is the folder's own: a library is known in it by its name there.
  for (const std::string &name : book.names) {
    state->names.push_back(name.substr(name.rfind('/') + 1));
  }
  state->paths = book.names;
  state->file = cache;
  state->stamps.assign(book.names.size(), library_stamp{});
  book.load = [state](std::uint32_t k, std::string &text) { return load_library(*state, k, text); };
  if (cache.empty()) {
    return;
  }
  book.recall = [state](std::uint32_t k, library_index &index) { return recall_library(*state, k, index); };
  book.keep_index = [state](const std::vector<library_index> &index) { write_cache(*state, index); };
}

} // namespace sigtable::forms
