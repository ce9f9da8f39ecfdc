/*
 * Program entry that passes its arguments to the report module's main function.
 */
#include "report/report_entry.hpp"

int main(int argc, char** argv) { return tesmira::report::report_main(argc, argv); }
