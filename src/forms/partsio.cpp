// Finds the folder of KiCad's symbol libraries and reads its files for the book of parts.
#include "forms/partsio.h"

#include "forms/formio.h"
#include "forms/partscache.h"
#include "forms/searchio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace sigtable::forms {

using namespace sigtable::parts;

namespace {

// Only a regular file is a library: a pipe or a device of that name would never end.
bool is_regular_path(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_library_name(const std::string &name) {
  constexpr std::string_view SUFFIX = ".kicad_sym";
  return name.size() > SUFFIX.size() && name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0;
}

} // namespace

bool is_parts_folder(const char *folder) {
  folder_owner d(opendir(folder));
  if (d == nullptr) {
    complain("--parts %s: %s", quoted_for_message(folder).c_str(),
             errno == ENOENT    ? "no such folder"
             : errno == ENOTDIR ? "not a folder"
                                : std::strerror(errno));
    return false;
  }
  return true;
}

std::string parts_folder(const char *given) {
  if (given != nullptr) {
    return given;
  }
  for (const char *name :
       {"KICAD9_SYMBOL_DIR", "KICAD8_SYMBOL_DIR", "KICAD7_SYMBOL_DIR", "KICAD6_SYMBOL_DIR"}) {
    const char *folder = std::getenv(name);
    if (folder != nullptr && folder[0] != '\0' && is_folder(folder)) {
      return folder;
    }
  }
  return is_folder("/usr/share/kicad/symbols") ? "/usr/share/kicad/symbols" : "";
}

void open_parts(part_book &book, const std::string &folder, bool console) {
  book = part_book();
  book.warn = [console](const std::string &name, long line, const std::string &text) {
    std::string where = line > 0 ? quoted_for_message(name.c_str()) + ":" + std::to_string(line)
                                 : quoted_for_message(name.c_str());
    if (console) {
      write_line(where + ": " + text);
    } else {
      complain("%s: %s", where.c_str(), text.c_str());
    }
  };
  if (folder.empty()) {
    return;
  }
  folder_owner d(opendir(folder.c_str()));
  if (d == nullptr) {
    // A folder named by a variable, or KiCad's own, that cannot be read leaves no parts, but is told.
    book.warn(folder, 0, std::strerror(errno));
    return;
  }
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  while (const dirent *e = readdir(d.get())) {
    std::string path = prefix + e->d_name;
    // The folder's entry tells a regular file, which saves a look at each file itself.
    if (is_library_name(path) && (e->d_type == DT_REG || (e->d_type != DT_DIR && is_regular_path(path)))) {
      book.names.push_back(std::move(path));
    }
  }
  std::sort(book.names.begin(), book.names.end());
  std::unique_ptr<char, void (*)(void *)> real(realpath(folder.c_str(), nullptr), std::free);
  cache_parts(book, real == nullptr ? "" : cache_file(real.get()));
}

} // namespace sigtable::forms
