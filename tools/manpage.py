"""The command line of the project's Python tools, in the same layout as its
C++ executables: `--help` as a manual page (NAME, SYNOPSIS, DESCRIPTION,
OPTIONS, EXIT STATUS), `--version` as "NAME x.y.z" from the CMake project, and
a bad argument named on stderr with status 2."""
import argparse
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def project_version():
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            m = re.search(r"project\(armybattle VERSION ([0-9.]+)", f.read())
            return m.group(1) if m else "0.0.0"
    except OSError:
        return "0.0.0"


def _indent(text):
    return "".join("    " + line if line.strip() else line for line in text.splitlines(True))


class ManParser(argparse.ArgumentParser):
    def __init__(self, prog, summary, description="", exit_status="0  done\n2  a bad command line"):
        super().__init__(prog=prog, add_help=False, formatter_class=argparse.RawTextHelpFormatter)
        self.summary, self.details, self.exit_status = summary, description.strip("\n"), exit_status
        self.add_argument("-h", "--help", action="help", help="show this text and exit")
        self.add_argument("--version", action="version", version=f"{prog} {project_version()}",
                          help="print the name and version and exit")

    def synopsis(self):
        lines = self.format_usage().rstrip().splitlines()
        # argparse lines up continuations under the text after "usage: ".
        return "\n".join([lines[0].replace("usage: ", "", 1)] + [line[len("usage: "):] for line in lines[1:]])

    def format_help(self):
        f = self._get_formatter()
        f.add_arguments(self._actions)
        # The page indents by four.
        options = "\n".join("    " + line if line.strip() else line for line in f.format_help().rstrip().splitlines())
        out = f"NAME\n    {self.prog} - {self.summary}\n\nSYNOPSIS\n{_indent(self.synopsis())}\n\n"
        if self.details:
            out += f"DESCRIPTION\n{_indent(self.details)}\n\n"
        out += f"OPTIONS\n{options}\n\nEXIT STATUS\n{_indent(self.exit_status)}\n"
        return out

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message}\n{self.format_usage()}Run '{self.prog} --help' for the options.\n")
        sys.exit(2)
