// sigtable: reads a structure file of chips and pins and writes its signature table. This room only
// picks the form that the options name; each form lives in a room of its own.
#include "dialogue/dialogue.h"
#include "forms/formio.h"
#include "forms/forms.h"
#include "forms/partsio.h"
#include "forms/simulateio.h"
#include "forms/usage.h"
#include "reader/stdstreams.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A new form is one value here, its option in OPTIONS and its case in runform.
enum form {
  FORM_DIALOGUE,
  FORM_HELP,
  FORM_VERSION,
  FORM_TABLE,
  FORM_SHEET,
  FORM_CHECK,
  FORM_PROBE,
  FORM_COMPARE,
  FORM_IMPORT,
  FORM_LEARN,
  FORM_SIMULATE
};

struct option {
  const char *name;
  form chosen;
};

constexpr std::array OPTIONS = {
    option{"--help", FORM_HELP},         // the usage
    option{"-h", FORM_HELP},             // the usage, short
    option{"--version", FORM_VERSION},   // the version
    option{"--table", FORM_TABLE},       // the table without a dialogue
    option{"--sheet", FORM_SHEET},       // the bench sheet
    option{"--check", FORM_CHECK},       // the findings of a structure file
    option{"--probe", FORM_PROBE},       // the search for a faulty chip at the console
    option{"--compare", FORM_COMPARE},   // the same search over a file of readings
    option{"--import", FORM_IMPORT},     // a structure file drafted from a KiCad design
    option{"--learn", FORM_LEARN},       // the signatures of a good board written into its file
    option{"--simulate", FORM_SIMULATE}, // the signatures computed from the part models
};

// The words that options other than the forms take, wherever they stand.
struct extras {
  const char *parts = nullptr;
  const char *models = nullptr;
  const char *setup = nullptr;
  std::vector<const char *> faults;
};

// The form that ARG names, or null when it names none.
const option *findoption(const char *arg) {
  for (const option &o : OPTIONS) {
    if (std::strcmp(o.name, arg) == 0) {
      return &o;
    }
  }
  return nullptr;
}

int runform(form chosen, std::vector<char *> &names, const extras &x) {
  const char *parts = x.parts;
  int count = static_cast<int>(names.size());
  switch (chosen) {
  case FORM_HELP:
    showhelp();
    return endwritten() ? 1 : 0;
  case FORM_VERSION:
    std::puts("sigtable " SIGTABLE_VERSION);
    return endwritten() ? 1 : 0;
  case FORM_TABLE:
    return runtable(count, names.data());
  case FORM_SHEET:
    return runsheet(count, names.data());
  case FORM_CHECK:
    return runcheck(count, names.data(), parts);
  case FORM_PROBE:
    return runprobe(count, names.data(), parts);
  case FORM_COMPARE:
    return runcompare(count, names.data(), parts);
  case FORM_IMPORT:
    return runimport(count, names.data());
  case FORM_LEARN:
    return runlearn(count, names.data());
  case FORM_SIMULATE:
    return runsimulate(count, names.data(), x.models, x.faults);
  case FORM_DIALOGUE:
    break;
  }
  return rundialogue();
}

// A usage error, after its diagnostic: the synopsis, and status 2.
int usageerror() {
  std::fputs(SYNOPSIS, stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  keepstdstreams();
  // A file-size limit makes a write fail with EFBIG, which is reported, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version win wherever they stand; else the form named takes the words after it as its
  // names. Words before a form are ignored; words without one are a usage error.
  form shown = FORM_DIALOGUE;
  form chosen = FORM_DIALOGUE;
  bool twoforms = false;
  bool options = true;
  bool words = false; // a name given before any form, or without one
  std::vector<char *> names;
  // The folder of KiCad's symbol libraries, which takes the word after it wherever it stands; so do the
  // folder of models, the set-up file and each fault.
  extras x;
  const char *&parts = x.parts;
  bool twoparts = false;
  bool twomodels = false;
  bool twosetups = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(arg, "--parts") == 0) {
      if (i + 1 == argc) {
        complain("--parts needs the folder of KiCad's symbol libraries");
        return usageerror();
      }
      twoparts = twoparts || parts != nullptr;
      parts = argv[++i];
    } else if (options && (std::strcmp(arg, "--models") == 0 || std::strcmp(arg, "--fault") == 0 ||
                           std::strcmp(arg, "--setup") == 0)) {
      if (i + 1 == argc) {
        complain("%s needs %s", arg,
                 arg[2] == 'm'   ? "a folder of part models"
                 : arg[2] == 'f' ? "a fault"
                                 : "a set-up file");
        return usageerror();
      }
      const char *value = argv[++i];
      if (arg[2] == 'f') {
        x.faults.push_back(value);
      } else if (arg[2] == 'm') {
        twomodels = twomodels || x.models != nullptr;
        x.models = value;
      } else {
        twosetups = twosetups || x.setup != nullptr;
        x.setup = value;
      }
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      const option *o = findoption(arg);
      if (o == nullptr) {
        complain("unknown option '%s'", arg);
        return usageerror();
      }
      if (o->chosen == FORM_HELP || o->chosen == FORM_VERSION) {
        shown = shown == FORM_DIALOGUE ? o->chosen : shown;
      } else {
        twoforms = twoforms || chosen != FORM_DIALOGUE;
        chosen = chosen == FORM_DIALOGUE ? o->chosen : chosen;
      }
    } else if (chosen != FORM_DIALOGUE) {
      names.push_back(argv[i]);
    } else {
      words = words || arg[0] != '\0';
    }
  }
  if (shown != FORM_DIALOGUE) {
    return runform(shown, names, extras{});
  }
  if (twoforms) {
    // Whose names the words after the second would be cannot be told.
    complain("only one form can be run at a time");
    return usageerror();
  }
  if (chosen == FORM_DIALOGUE && words) {
    // The dialogue asks for its file: a name given to it would be silently passed over.
    complain("give a form, as sigtable --table FILE; without arguments sigtable asks for the file");
    return usageerror();
  }
  if (parts != nullptr) {
    if (twoparts) {
      complain("--parts can be given once");
      return usageerror();
    }
    if (chosen != FORM_PROBE && chosen != FORM_COMPARE && chosen != FORM_CHECK && chosen != FORM_SHEET) {
      complain("--parts goes with --probe, --compare, --check or --sheet");
      return usageerror();
    }
    if (!ispartsfolder(parts)) {
      return usageerror();
    }
  }
  if (twomodels || twosetups) {
    complain("%s can be given once", twomodels ? "--models" : "--setup");
    return usageerror();
  }
  if ((x.models != nullptr || !x.faults.empty()) && chosen != FORM_SIMULATE) {
    complain("%s goes with --simulate", x.models != nullptr ? "--models" : "--fault");
    return usageerror();
  }
  if (x.models != nullptr && !is_models_folder(x.models)) {
    return usageerror();
  }
  if (x.setup != nullptr && chosen != FORM_SHEET && chosen != FORM_PROBE && chosen != FORM_COMPARE) {
    complain("--setup goes with --sheet, --probe or --compare");
    return usageerror();
  }
  give_setup_file(x.setup);
  return runform(chosen, names, x);
}
