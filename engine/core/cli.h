// One command-line reader for every executable of the project, over CLI11:
// the same man-like `--help` (NAME, SYNOPSIS, DESCRIPTION, OPTIONS, EXIT
// STATUS), `--version`, and errors that name the bad option or value and exit
// with status 2.
//
//     CLI::App app{"What this tool does.", "tool_name"};
//     int seeds = 3;
//     engine::cli::Integer(app, "--seeds", seeds, 1, 1000, "seeds per pair");
//     if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
//
// Numbers go through the helpers below rather than CLI11's own conversion,
// which reads "010" as octal and wraps "-1" into an unsigned seed.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/parse.h"

#ifndef ARMYBATTLE_VERSION
#define ARMYBATTLE_VERSION "0.0.0"
#endif

namespace engine::cli {

// "armybattle 1.0.0": what every `--version` prints.
inline std::string VersionLine(const std::string& program) {
    return program + " " + ARMYBATTLE_VERSION;
}

// The help page in the layout of a manual page. The first line of the app's
// description is the NAME line, the rest its DESCRIPTION; the footer lists
// the exit statuses, one "N  meaning" a line.
class ManFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::string desc = app->get_description(), rest;
        if (size_t nl = desc.find('\n'); nl != std::string::npos) {
            rest = desc.substr(nl + 1);
            desc = desc.substr(0, nl);
        }
        std::ostringstream out;
        out << "NAME\n    " << app->get_name() << (desc.empty() ? "" : " - " + desc) << "\n\n";
        out << "SYNOPSIS\n    " << Synopsis(app) << "\n\n";
        if (!rest.empty()) out << "DESCRIPTION\n" << Indent(rest) << "\n";
        out << "OPTIONS\n";
        std::vector<const CLI::Option*> opts =
            app->get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
        // --help and --version first, as every page of the house has them.
        std::stable_partition(opts.begin(), opts.end(), [app](const CLI::Option* o) {
            return o == app->get_help_ptr() || o == app->get_version_ptr();
        });
        for (const CLI::Option* opt : opts) out << make_option(opt, opt->get_positional());
        std::string status = app->get_footer();
        if (status.empty()) status = "0  done\n2  a bad command line";
        out << "\nEXIT STATUS\n" << Indent(status);
        return out.str();
    }

    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string left = positional ? opt->get_name(true) : opt->get_name(false, true);
        if (!positional && opt->get_type_size() != 0 && !opt->get_type_name().empty())
            left += " " + opt->get_type_name();
        std::string text = opt->get_description();
        std::ostringstream out;
        out << "    " << left;
        const size_t column = 28;
        if (left.size() + 4 >= column)
            out << "\n" << std::string(column, ' ');
        else
            out << std::string(column - 4 - left.size(), ' ');
        for (char c : text) {
            out << c;
            if (c == '\n') out << std::string(column, ' ');
        }
        out << "\n";
        return out.str();
    }

    static std::string Synopsis(const CLI::App* app) {
        std::string s = app->get_name() + " [OPTIONS]";
        for (const CLI::Option* p :
             app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
            s += " " + p->get_name(true);
        return s;
    }

private:
    static std::string Indent(const std::string& text) {
        std::string out = "    ";
        for (size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            if (text[i] == '\n' && i + 1 < text.size()) out += "    ";
        }
        if (out.back() != '\n') out += '\n';
        return out;
    }
};

// Adds --version and the house help layout to an app. Parse calls it.
inline void Prepare(CLI::App& app) {
    if (!app.get_option_no_throw("--version"))
        app.set_version_flag("--version", VersionLine(app.get_name()), "print the name and version and exit");
    if (CLI::Option* help = app.get_help_ptr()) help->description("show this text and exit");
    if (!std::dynamic_pointer_cast<ManFormatter>(app.get_formatter()))
        app.formatter(std::make_shared<ManFormatter>());
}

// What an error says after its reason: the synopsis and where to read more.
inline std::string ErrorText(const CLI::App& app, const std::string& why) {
    return app.get_name() + ": " + why + "\nusage: " + ManFormatter::Synopsis(&app) + "\nRun '" +
           app.get_name() + " --help' for the options.\n";
}

// A refusal found after parsing (two options that do not go together, a
// missing file): printed like a parse error; returns 2.
inline int Refuse(const CLI::App& app, const std::string& why) {
    std::fputs(ErrorText(app, why).c_str(), stderr);
    return 2;
}

// What is left over after parsing: an unknown option or a stray argument.
inline std::string Leftover(const CLI::App& app) {
    std::vector<std::string> rest = app.remaining();
    if (rest.empty()) return {};
    const std::string& a = rest.front();
    if (a.size() > 1 && a[0] == '-') return "unknown option " + a.substr(0, a.find('='));
    return "unexpected argument \"" + a + "\"";
}

// Parses `args` (without the program name, in order). Returns -1 to go on,
// 0 after --help or --version, 2 after an error; `error` gets the reason and
// `help` the text to print for status 0.
inline int ParseInto(CLI::App& app, std::vector<std::string> args, std::string& error, std::string& help) {
    Prepare(app);
    app.allow_extras();                      // so a leftover is named as unknown, not "not expected"
    std::reverse(args.begin(), args.end());  // CLI11 reads a vector from its back
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            help = e.get_name() == "CallForHelp" || e.get_name() == "CallForAllHelp"
                       ? app.help()
                       : std::string(e.what()) + "\n";
            return 0;
        }
        error = e.what();
        if (e.get_name() == "ArgumentMismatch" && error.find("flag override") != std::string::npos)
            error = "--" + error.substr(0, error.find(' ')) + " takes no value";
        return 2;
    }
    error = Leftover(app);
    return error.empty() ? -1 : 2;
}

// Reads the arguments, printing help and version to stdout and errors (with
// the synopsis) to stderr. Returns -1 when the program should go on,
// otherwise the status to exit with.
inline int Parse(CLI::App& app, std::vector<std::string> args) {
    std::string error, help;
    int status = ParseInto(app, std::move(args), error, help);
    if (status == 0) std::fputs(help.c_str(), stdout);
    if (status == 2) Refuse(app, error);
    return status;
}

inline int Parse(CLI::App& app, int argc, const char* const* argv) {
    return Parse(app, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}

// ---- Checked values. Each throws a CLI::ValidationError naming the option
// and the value, so the run stops with status 2 before anything happens.

inline CLI::ValidationError BadValue(const std::string& name, const std::string& value,
                                     const std::string& want) {
    return CLI::ValidationError(name, "bad value \"" + value + "\" (" + want + ")");
}

// A decimal whole number from lo to hi (no octal, no hex, no wrap-around).
template <class T>
CLI::Option* Integer(CLI::App& app, const std::string& name, T& out, T lo, T hi, const std::string& help,
                     const std::string& valueName = "N") {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, lo, hi](const std::string& v) {
                T n{};
                // A leading "+" is read as ever; a sign after it is not.
                const char* begin = v.data() + (v.size() > 1 && v[0] == '+' && v[1] >= '0' && v[1] <= '9');
                auto [end, ec] = std::from_chars(begin, v.data() + v.size(), n);
                if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
                    throw BadValue(name, v,
                                   "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
                out = n;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// A finite number in [lo, hi]; with `aboveLo`, strictly above lo.
inline CLI::Option* Real(CLI::App& app, const std::string& name, double& out, double lo, double hi,
                         const std::string& help, bool aboveLo = false, const std::string& valueName = "S") {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, lo, hi, aboveLo](const std::string& v) {
                std::optional<double> d = ParseDouble(v);
                if (!d || !std::isfinite(*d) || *d > hi || *d < lo || (aboveLo && *d == lo)) {
                    std::ostringstream want;
                    want << "a number " << (aboveLo ? "above " : "from ") << lo << " to " << hi;
                    throw BadValue(name, v, want.str());
                }
                out = *d;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// "1,2,4": at least one whole number, each in [lo, hi].
inline CLI::Option* IntegerList(CLI::App& app, const std::string& name, std::vector<int>& out, int lo, int hi,
                                const std::string& help, const std::string& valueName = "N,N,..") {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, lo, hi](const std::string& v) {
                std::vector<int> got;
                size_t pos = 0;
                while (true) {
                    size_t comma = v.find(',', pos);
                    std::optional<int> n = ParseInt(
                        std::string_view(v).substr(pos, comma == std::string::npos ? comma : comma - pos));
                    if (!n || *n < lo || *n > hi)
                        throw BadValue(name, v,
                                       "a list of whole numbers from " + std::to_string(lo) + " to " +
                                           std::to_string(hi) + ", comma-separated");
                    got.push_back(*n);
                    if (comma == std::string::npos) break;
                    pos = comma + 1;
                }
                out = got;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Any text but the empty one.
inline CLI::Option* Text(CLI::App& app, const std::string& name, std::string& out, const std::string& help,
                         const std::string& valueName = "TEXT", const std::string& want = "not empty") {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, want](const std::string& v) {
                if (v.empty()) throw BadValue(name, v, want);
                out = v;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// One of `choices`; with `upper`, compared and stored in capitals.
inline CLI::Option* Choice(CLI::App& app, const std::string& name, std::string& out,
                           std::vector<std::string> choices, const std::string& help, bool upper = false,
                           const std::string& valueName = "NAME") {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, choices, upper](const std::string& v) {
                std::string s = v;
                if (upper)
                    for (char& c : s)
                        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                if (std::find(choices.begin(), choices.end(), s) == choices.end()) {
                    std::string list;
                    for (size_t i = 0; i < choices.size(); ++i)
                        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
                    throw BadValue(name, v, list);
                }
                out = s;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// A switch: takes no value ("--headless=yes" is refused).
inline CLI::Option* Flag(CLI::App& app, const std::string& name, bool& out, const std::string& help) {
    return app.add_flag(name, out, help)
        ->disable_flag_override()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace engine::cli
