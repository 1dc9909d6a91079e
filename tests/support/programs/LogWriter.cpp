// Writes its texts through a file log from a process of its own, so a test can choose what
// its standard output is (a terminal, a pipe): "<folder> <text>..." logs each text (ANSI, as
// given) into <folder>/run.log, which echoes every line to standard output.
#include "Tabrix/core/TableLog.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto* log = new TableLog(argv[1], "run.log", "wt");
  bool logged = true;
  for (int i = 2; i < argc; ++i) logged = log->log("%s", argv[i]) && logged;
  delete log;
  return logged ? 0 : 1;
}
