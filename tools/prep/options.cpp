// options.cpp — the command line, word by word.
#include "options.h"

#include <cmath>
#include <cstdlib>

const char* Usage_Text() {
  return "usage: tarvex-prep [options] INPUT [-o OUTPUT]\n"
         "       tarvex-prep --check FILE\n"
         "\n"
         "Converts standard G-code (RS274/NGC, as CAM post-processors write it) into the\n"
         "program format of tarvex: one axis a block, every move a whole number of the board's\n"
         "steps, proved through tarvex's own reader, planner and axis rule before it is written.\n"
         "--check reads any program as tarvex will run it and lists every block that will not\n"
         "run as written.\n"
         "\n"
         "  -o OUTPUT            where to write (default: INPUT with the extension .tvx.nc;\n"
         "                       - writes to standard output); a program with tool changes or\n"
         "                       stops (M6, M0, M1) is written as OUTPUT-1, OUTPUT-2 ...\n"
         "  --tolerance T        how far, in machine units, a cutting move may leave its true\n"
         "                       path when it is cut as steps of one axis (default 0)\n"
         "  --units mm|inch      the machine's unit (default mm); G20 and G21 convert to it\n"
         "  --line-end crlf|lf   CR LF (default), or a blank and LF as tarvex's generator writes\n"
         "  -q                   no report, only refusals and errors\n"
         "  --check FILE         check FILE against what the machine will do\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 written (check: every block runs as written), 1 refused (check: some\n"
         "do not), 2 a usage or file error. A converted program runs from the origin: press\n"
         "Origin, then Open and Run; run parts one after the other, without a jog between them.\n";
}

static bool value_of(const std::vector<std::string>& args, size_t* i, const std::string& name,
                     std::string* value, std::string* why) {
  const std::string& a = args[*i];
  if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) {
    *value = a.substr(name.size() + 1);
    return true;
  }
  if (*i + 1 >= args.size()) {
    *why = name + " needs a value";
    return false;
  }
  *value = args[++*i];
  return true;
}

static bool is_option(const std::string& a, const std::string& name) {
  return a == name || (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0);
}

bool Parse_Options(const std::vector<std::string>& args, Options* o, std::string* why) {
  std::vector<std::string> files;
  bool have_output = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a == "-q" || a == "--quiet") {
      o->convert.quiet = true;
    } else if (a == "--check") {
      o->check = true;
    } else if (a == "-o") {
      if (i + 1 >= args.size()) {
        *why = "-o needs a file name";
        return false;
      }
      o->convert.output = args[++i];
      have_output = true;
      if (o->convert.output.empty()) {
        *why = "-o needs a file name";
        return false;
      }
    } else if (is_option(a, "--tolerance")) {
      if (!value_of(args, &i, "--tolerance", &v, why)) return false;
      char* end = nullptr;
      const double t = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != 0 || !std::isfinite(t) || t < 0 || t > 1000) {
        *why = "--tolerance takes a number from 0 to 1000, not '" + v + "'";
        return false;
      }
      o->convert.tolerance = t;
    } else if (is_option(a, "--units")) {
      if (!value_of(args, &i, "--units", &v, why)) return false;
      if (v != "mm" && v != "inch") {
        *why = "--units takes mm or inch, not '" + v + "'";
        return false;
      }
      o->convert.machine_inch = v == "inch";
    } else if (is_option(a, "--line-end")) {
      if (!value_of(args, &i, "--line-end", &v, why)) return false;
      if (v != "crlf" && v != "lf") {
        *why = "--line-end takes crlf or lf, not '" + v + "'";
        return false;
      }
      o->convert.crlf = v == "crlf";
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      *why = "unknown option " + a;
      return false;
    } else {
      files.push_back(a);
    }
  }
  if (o->help || o->version) return true;
  if (files.size() != 1) {
    *why = files.empty() ? (o->check ? "--check needs a FILE" : "no INPUT given")
                         : "one INPUT at a time";
    return false;
  }
  if (o->check && have_output) {
    *why = "--check writes nothing: it takes no -o";
    return false;
  }
  o->convert.input = files[0];
  return true;
}
