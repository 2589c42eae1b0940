// One command-line reader for every executable of the project, over CLI11:
// the same `--help` layout, `--version`, and errors that name the bad option
// or value and exit with status 2.
//
//     CLI::App app{"What this tool does.", "tool_name"};
//     int seeds = 3;
//     app.add_option("--seeds", seeds, "Seeds per pair")->check(CLI::Range(1, 1000));
//     if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#ifndef ARMYBATTLE_VERSION
#define ARMYBATTLE_VERSION "0.0.0"
#endif

namespace engine::cli {

// "armybattle 1.0.0": what every `--version` prints.
inline std::string VersionLine(const std::string& program) {
    return program + " " + ARMYBATTLE_VERSION;
}

// Adds --version (and the house help layout) to an app. Parse calls it.
inline void Prepare(CLI::App& app) {
    if (!app.get_option_no_throw("--version")) app.set_version_flag("--version", VersionLine(app.get_name()));
    app.get_formatter()->column_width(32);
}

// Reads the arguments. Returns -1 when the program should go on, otherwise
// the status to exit with: 0 after --help or --version (printed to stdout),
// 2 after an error (printed to stderr with a hint to --help).
inline int Finish(CLI::App& app, const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
        std::fputs(e.get_name() == "CallForHelp" || e.get_name() == "CallForAllHelp"
                       ? app.help().c_str()
                       : (std::string(e.what()) + "\n").c_str(),
                   stdout);
        return 0;
    }
    std::fprintf(stderr, "%s: %s\nRun with --help for the options.\n", app.get_name().c_str(), e.what());
    return 2;
}

inline int Parse(CLI::App& app, int argc, const char* const* argv) {
    Prepare(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return Finish(app, e);
    }
    return -1;
}

// The same over arguments without the program name, in order.
inline int Parse(CLI::App& app, std::vector<std::string> args) {
    Prepare(app);
    std::reverse(args.begin(), args.end());  // CLI11 reads a vector from its back
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return Finish(app, e);
    }
    return -1;
}

}  // namespace engine::cli
