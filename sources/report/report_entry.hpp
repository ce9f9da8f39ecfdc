#pragma once

namespace tesmira::report {

// The window's helper: `tesmira-report REQUEST.json REPORT.pdf` makes the change report of a
// run from its request (docs/man/tesmira-report.1) and writes it as REPORT.pdf, whole or not
// at all, never in place of a file of that name.
// Returns 0 when it is written; 1 after a failure, with its message on standard error; 2 for a
// wrong command line; 130 after SIGTERM. "--help" and "--version" print and return 0.
int report_main(int argc, char** argv);

}  // namespace tesmira::report
