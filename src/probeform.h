// The forms that lead the search for a faulty chip:
//   sigtable --probe STRUCTURE [PIN]        asks for each reading on the console
//   sigtable --compare STRUCTURE READINGS   takes the readings from a file of `PIN SIGNATURE` lines
// Everything of the search on standard output; problems with the files on standard error.
#ifndef SIGTABLE_PROBEFORM_H
#define SIGTABLE_PROBEFORM_H

// Run the form with the COUNT names after its option. Each gives back the exit status: 0 every output
// reads right, 1 a suspect named, no verdict, or a failure, 2 a usage error.
int runprobe(int count, char **names);
int runcompare(int count, char **names);

#endif
