// sigtable: reads a structure file of chips and pins and writes its signature table. This file only
// picks the form that the options name; each form lives in a file of its own.
#include "dialogue/dialogue.h"
#include "forms/checkform.h"
#include "forms/compareform.h"
#include "forms/formio.h"
#include "forms/importform.h"
#include "forms/learnform.h"
#include "forms/partsio.h"
#include "forms/probeform.h"
#include "forms/sheetform.h"
#include "forms/simulateform.h"
#include "forms/simulateio.h"
#include "forms/tableform.h"
#include "forms/usage.h"
#include "reader/stdstreams.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sigtable {

using namespace sigtable::reader;
using namespace sigtable::dialogue;
using namespace sigtable::forms;

namespace {

// A new form is one value here, its option in OPTIONS and its case in run_form.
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

// The form that ARGUMENT names, or null when it names none.
const option *find_option(const char *argument) {
  for (const option &o : OPTIONS) {
    if (std::strcmp(o.name, argument) == 0) {
      return &o;
    }
  }
  return nullptr;
}

int run_form(form chosen, std::vector<char *> &names, const extras &x) {
  const char *parts = x.parts;
  int count = static_cast<int>(names.size());
  switch (chosen) {
  case FORM_HELP:
    show_help();
    return output_was_lost() ? 1 : 0;
  case FORM_VERSION:
    std::puts("sigtable " SIGTABLE_VERSION);
    return output_was_lost() ? 1 : 0;
  case FORM_TABLE:
    return run_table(count, names.data());
  case FORM_SHEET:
    return run_sheet(count, names.data());
  case FORM_CHECK:
    return run_check(count, names.data(), parts);
  case FORM_PROBE:
    return run_probe(count, names.data(), parts);
  case FORM_COMPARE:
    return run_compare(count, names.data(), parts);
  case FORM_IMPORT:
    return run_import(count, names.data());
  case FORM_LEARN:
    return run_learn(count, names.data());
  case FORM_SIMULATE:
    return run_simulate(count, names.data(), x.models, x.faults);
  case FORM_DIALOGUE:
    break;
  }
  return run_dialogue();
}

// A usage error, after its diagnostic: the synopsis, and status 2.
int usage_error() {
  std::fputs(SYNOPSIS, stderr);
  return 2;
}

} // namespace

// The whole run: the options read, the form that they name run, its status returned.
int run(int argc, char **argv) {
  keep_standard_streams();
  // A file-size limit makes a write fail with EFBIG, which is reported, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version win wherever they stand; else the form named takes the words after it as its
  // names. Words before a form are ignored; words without one are a usage error.
  form shown = FORM_DIALOGUE;
  form chosen = FORM_DIALOGUE;
  bool two_forms = false;
  bool options = true;
  bool words = false; // a name given before any form, or without one
  std::vector<char *> names;
  // The folder of KiCad's symbol libraries, which takes the word after it wherever it stands; so do the
  // folder of models, the set-up file and each fault.
  extras x;
  const char *&parts = x.parts;
  bool two_parts = false;
  bool two_models = false;
  bool two_setups = false;
  for (int i = 1; i < argc; ++i) {
    const char *argument = argv[i];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(argument, "--parts") == 0) {
      if (i + 1 == argc) {
        complain("--parts needs the folder of KiCad's symbol libraries");
        return usage_error();
      }
      two_parts = two_parts || parts != nullptr;
      parts = argv[++i];
    } else if (options && (std::strcmp(argument, "--models") == 0 || std::strcmp(argument, "--fault") == 0 ||
                           std::strcmp(argument, "--setup") == 0)) {
      if (i + 1 == argc) {
        complain("%s needs %s", argument,
                 argument[2] == 'm'   ? "a folder of part models"
                 : argument[2] == 'f' ? "a fault"
                                      : "a set-up file");
        return usage_error();
      }
      const char *value = argv[++i];
      if (argument[2] == 'f') {
        x.faults.push_back(value);
      } else if (argument[2] == 'm') {
        two_models = two_models || x.models != nullptr;
        x.models = value;
      } else {
        two_setups = two_setups || x.setup != nullptr;
        x.setup = value;
      }
    } else if (options && argument[0] == '-' && argument[1] != '\0') {
      const option *o = find_option(argument);
      if (o == nullptr) {
        complain("unknown option '%s'", argument);
        return usage_error();
      }
      if (o->chosen == FORM_HELP || o->chosen == FORM_VERSION) {
        shown = shown == FORM_DIALOGUE ? o->chosen : shown;
      } else {
        two_forms = two_forms || chosen != FORM_DIALOGUE;
        chosen = chosen == FORM_DIALOGUE ? o->chosen : chosen;
      }
    } else if (chosen != FORM_DIALOGUE) {
      names.push_back(argv[i]);
    } else {
      words = words || argument[0] != '\0';
    }
  }
  if (shown != FORM_DIALOGUE) {
    return run_form(shown, names, extras{});
  }
  if (two_forms) {
    // Which of the two forms the later words belong to cannot be told.
    complain("only one form can be run at a time");
    return usage_error();
  }
  if (chosen == FORM_DIALOGUE && words) {
    // The dialogue asks for its file: a name given to it would be silently passed over.
    complain("give a form, as sigtable --table FILE; without arguments sigtable asks for the file");
    return usage_error();
  }
  if (parts != nullptr) {
    if (two_parts) {
      complain("--parts can be given once");
      return usage_error();
    }
    if (chosen != FORM_PROBE && chosen != FORM_COMPARE && chosen != FORM_CHECK && chosen != FORM_SHEET) {
      complain("--parts goes with --probe, --compare, --check or --sheet");
      return usage_error();
    }
    if (!is_parts_folder(parts)) {
      return usage_error();
    }
  }
  if (two_models || two_setups) {
    complain("%s can be given once", two_models ? "--models" : "--setup");
    return usage_error();
  }
  if ((x.models != nullptr || !x.faults.empty()) && chosen != FORM_SIMULATE) {
    complain("%s goes with --simulate", x.models != nullptr ? "--models" : "--fault");
    return usage_error();
  }
  if (x.models != nullptr && !is_models_folder(x.models)) {
    return usage_error();
  }
  if (x.setup != nullptr && chosen != FORM_SHEET && chosen != FORM_PROBE && chosen != FORM_COMPARE) {
    complain("--setup goes with --sheet, --probe or --compare");
    return usage_error();
  }
  give_setup_file(x.setup);
  return run_form(chosen, names, x);
}

} // namespace sigtable

int main(int argc, char **argv) {
  return sigtable::run(argc, argv);
}
