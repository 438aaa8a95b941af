// The models' folders read in the order of their files' names, the set-up file and its images.
#include "forms/simulateio.h"
#include "board/nets.h"
#include "forms/formio.h"
#include "forms/searchio.h"
#include "reader/fileowner.h"
#include "reader/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::structure;
using namespace sigtable::simulate;

namespace {

// The folder that holds the running program.
std::string program_folder() {
  std::string path(4096, '\0');
  // The link /proc/self/exe names the running executable, whatever the working folder or the name
  // it was started by. readlink writes no terminating NUL and gives back the length, so the buffer
  // is cut to that length below.
  ssize_t got = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (got <= 0) {
    return {};
  }
  path.resize(static_cast<std::size_t>(got));
  std::size_t slash = path.rfind('/');
  // /opt/st/bin/sigtable gives /opt/st/bin, without a slash at its end; builtin_models_folder adds
  // its own.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// When this is false, errno holds the reason, and callers put it into their message at once,
// before another call can change it.
bool read_file(const std::string &name, std::string *text) {
  file_owner in(std::fopen(name.c_str(), "rb"));
  // Its close keeps errno, which tells why a read failed.
  return in.fp != nullptr && read_whole(in.fp, *text);
}

// The .models files of FOLDER in the order of their names; false after saying why it cannot be read.
bool model_files(const std::string &folder, std::vector<std::string> *files) {
  folder_owner d(opendir(folder.c_str()));
  if (d == nullptr) {
    complain("cannot read the models folder %s: %s", quoted_for_message(folder.c_str()).c_str(),
             std::strerror(errno));
    return false;
  }
  // An empty FOLDER does not get this far, as opendir fails on it, so back() has a character to
  // look at.
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  while (const dirent *e = readdir(d.get())) {
    std::string name = e->d_name;
    // The suffix is 7 characters long, so a longer name has something before it: ttl.models has 10
    // characters and is compared from index 3. Hidden files are passed over.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".models") == 0 && name[0] != '.') {
      files->push_back(prefix + name);
    }
  }
  // readdir promises no order. Later models shadow earlier ones, so sorting fixes which one wins;
  // the comparison is by character, and 10.models is read before 9.models.
  std::sort(files->begin(), files->end());
  return true;
}

bool read_models_folder(model_library &library, const std::string &folder) {
  std::vector<std::string> files;
  if (!model_files(folder, &files)) {
    return false;
  }
  // The first file that fails ends the reading, and LIBRARY keeps what the files before it added,
  // so a caller should give the library up on false.
  for (const std::string &file : files) {
    std::string text;
    if (!read_file(file, &text)) {
      complain("cannot read %s: %s", quoted_for_message(file.c_str()).c_str(), std::strerror(errno));
      return false;
    }
    model_fault fault;
    if (!read_model_text(library, text, file, &fault)) {
      complain("%s:%ld: %s", quoted_for_message(file.c_str()).c_str(), fault.line, fault.message.c_str());
      return false;
    }
  }
  return true;
}

std::string folder_of_file(const std::string &name) {
  std::size_t slash = name.rfind('/');
  // The slash is kept so that a file name can be appended directly: jobs/cpu.setup gives jobs/. A
  // bare name gives an empty string, which leaves the appended name relative to the working
  // folder.
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

} // namespace

std::string builtin_models_folder() {
  std::string here = program_folder();
  for (const std::string &folder : {here + "/models", here + "/../share/sigtable/models"}) {
    // Without the test of HERE, an unknown program folder would turn the first candidate into
    // /models at the root of the file system.
    if (!here.empty() && is_folder(folder)) {
      return folder;
    }
  }
  return is_folder(SIGTABLE_MODELS_DIR) ? std::string(SIGTABLE_MODELS_DIR) : std::string();
}

bool load_models(model_library &library, const char *extra) {
  std::string builtin = builtin_models_folder();
  // A missing built-in folder is an error only when no extra folder is given; EXTRA alone is
  // enough.
  if (builtin.empty() && extra == nullptr) {
    complain("no models folder: none beside the program, and none at %s", SIGTABLE_MODELS_DIR);
    return false;
  }
  // The order matters: EXTRA is read second so that its models shadow the built-in ones. A failure
  // in the first folder skips the second, so one complaint is made.
  return (builtin.empty() || read_models_folder(library, builtin)) &&
         (extra == nullptr || read_models_folder(library, extra));
}

bool is_models_folder(const char *folder) {
  if (!is_folder(folder)) {
    complain("--models takes a folder of .models files: %s is none", quoted_for_message(folder).c_str());
    return false;
  }
  return true;
}

std::string setup_name_for(const char *name) {
  std::string path = name;
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // The dot must belong to the last part of the path and not begin it after a slash. board.txt
  // becomes board.setup, v1.2/board becomes v1.2/board.setup, and boards/.cpu keeps its whole name
  // and becomes boards/.cpu.setup.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
    path.resize(dot);
  }
  return path + ".setup";
}

bool read_setup_file(const std::string &name, std::string *text) {
  if (!read_file(name, text)) {
    complain("cannot read the set-up file %s: %s", quoted_for_message(name.c_str()).c_str(),
             std::strerror(errno));
    return false;
  }
  return true;
}

bool load_setup(const std::string &name, const simulation_layout &layout, setup *out) {
  std::string text;
  if (!read_setup_file(name, &text)) {
    return false;
  }
  setup_fault fault;
  if (!read_setup(text, layout, out, &fault)) {
    // A fault that belongs to no single line carries no positive line number, and the message then
    // names the file alone.
    if (fault.line > 0) {
      complain("%s:%ld: %s", quoted_for_message(name.c_str()).c_str(), fault.line, fault.message.c_str());
    } else {
      complain("%s: %s", quoted_for_message(name.c_str()).c_str(), fault.message.c_str());
    }
    return false;
  }
  return true;
}

bool load_images(const std::string &setup_name, const setup &s,
                 std::vector<std::vector<unsigned char>> *images) {
  std::string folder = folder_of_file(setup_name);
  for (const setup_rom &rom : s.roms) {
    // With the set-up file jobs/cpu.setup, rom.bin is read from jobs/rom.bin, while /roms/a.bin is
    // taken as it stands.
    std::string path = !rom.file.empty() && rom.file[0] == '/' ? rom.file : folder + rom.file;
    std::string bytes;
    if (!read_file(path, &bytes)) {
      complain("%s:%ld: cannot read the image %s: %s", quoted_for_message(setup_name.c_str()).c_str(),
               rom.line, quoted_for_message(rom.file.c_str()).c_str(), std::strerror(errno));
      return false;
    }
    if (bytes.empty()) {
      complain("%s:%ld: the image %s is empty", quoted_for_message(setup_name.c_str()).c_str(), rom.line,
               quoted_for_message(rom.file.c_str()).c_str());
      return false;
    }
    // One image is appended for each ROM, so given an empty IMAGES, image k belongs to s.roms[k].
    // After a failure the images already read stay in it.
    images->emplace_back(bytes.begin(), bytes.end());
  }
  return true;
}

namespace {

// Only the pointer is kept, so the string given must outlive every later call of setup_file_for.
const char *given_setup = nullptr;

} // namespace

void give_setup_file(const char *name) {
  given_setup = name;
}

std::string setup_file_for(const char *name) {
  // The given file is not tested for existence: when it is missing, load_setup complains, whereas
  // a missing .setup beside the structure file passes silently.
  if (given_setup != nullptr) {
    return given_setup;
  }
  std::string file = setup_name_for(name);
  // F_OK asks only whether the file exists, so one that cannot be read is still named here and is
  // reported when it is loaded.
  return is_standard_name(name) || access(file.c_str(), F_OK) != 0 ? std::string() : file;
}

namespace {

// The set-up that goes with NAME over the board B into *S; false when there is none, or after saying
// why it cannot be read.
bool setup_of(const board_record &b, const char *name, setup *s) {
  std::string file = setup_file_for(name);
  if (file.empty()) {
    return false;
  }
  // The models are needed for the set-up's ROMs, which must be memories.
  model_library library;
  if (!load_models(library, nullptr)) {
    return false;
  }
  simulation_layout layout = lay_out(b, library, {});
  return load_setup(file, layout, s);
}

} // namespace

std::string setup_line(const board_record &b, const char *name) {
  setup s;
  return setup_of(b, name, &s) ? "Set-up: " + setup_summary(s) + "." : std::string();
}

void tell_setup(const board_record &b, const char *name) {
  std::string line = setup_line(b, name);
  if (!line.empty()) {
    write_line(line);
  }
}

std::string setup_words(const structure_file &root, const char *name) {
  // Asked first so that no board is made when there is no set-up file.
  if (setup_file_for(name).empty()) {
    return {};
  }
  board_record b = make_board(root);
  setup s;
  if (!setup_of(b, name, &s)) {
    return {};
  }
  std::string words = setup_summary(s);
  for (std::size_t k = 0; k < s.held_text.size(); ++k) {
    // Held texts A and B after a summary S give "S; held: A, B"; with none held, the summary
    // stands alone.
    words += (k == 0 ? "; held: " : ", ") + s.held_text[k];
  }
  return words;
}

} // namespace sigtable::forms
