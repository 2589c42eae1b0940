// What parsing an outside file's JSON object costs against its member count,
// up to the size limits of the files the game reads (16 MiB batch lists,
// 64 MiB battle records). Ours (order kept, linear) is timed against the
// library's own order-keeping parse (quadratic in members, so only up to
// --baseline-max members) and its unordered parse (a sorted map, the
// like-for-like linear baseline), alternating which runs first.
//
//   json_parse [--reps N] [--max-mib M] [--baseline-max N] [--help]
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/core/cli.h"
#include "engine/core/json.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ObjectOf(size_t members) {
    std::string text = "{";
    text.reserve(members * 22);
    for (size_t i = 0; i < members; ++i) {
        if (i) text += ',';
        text += "\"member";
        text += std::to_string(i);
        text += "\":";
        text += std::to_string(i);
    }
    return text + "}";
}

double TimeMs(const std::function<bool()>& parse) {
    auto start = Clock::now();
    bool ok = parse();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "json_parse: a parse failed\n");
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 5, maxMib = 64, baselineMax = 64000;
    CLI::App app{
        "times parsing one JSON object of 1k members and up (x4 each step) until the text\n"
        "passes the size limit, ours against the library's\n"
        "Forms: ours (engine::ParseJson: member order kept, linear), ordered (the\n"
        "library's ordered_json parse, run only up to --baseline-max members, as it is\n"
        "quadratic) and map (the library's json, members sorted). Prints median, mean\n"
        "and p95 in milliseconds per form, the forms' order alternated.",
        "json_parse"};
    engine::cli::Integer(app, "--reps", reps, 1, 1000, "parses per size and form (default 5)");
    engine::cli::Integer(app, "--max-mib", maxMib, 1, 1024,
                         "largest text in MiB (default 64, the record limit)");
    engine::cli::Integer(app, "--baseline-max", baselineMax, 0, 100000000,
                         "most members for the quadratic ordered form (default 64000)");
    app.footer("0  measured\n2  a bad command line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;

    std::printf("%10s %9s  %-8s %10s %10s %10s\n", "members", "MiB", "form", "median", "mean", "p95");
    const size_t limit = static_cast<size_t>(maxMib) << 20;
    for (size_t members = 1000;; members *= 4) {
        std::string text = ObjectOf(members);
        const bool last = text.size() >= limit;
        if (last) {
            // The largest object that fits the limit.
            members = members * limit / text.size();
            text = ObjectOf(members);
            while (text.size() > limit) text = ObjectOf(members -= members / 100 + 1);
        }
        struct Form {
            const char* name;
            std::function<bool()> parse;
            std::vector<double> ms;
        };
        std::vector<Form> forms;
        forms.push_back({"ours",
                         [&] {
                             engine::Json j;
                             return engine::ParseJson(text, j) && j.size() == members;
                         },
                         {}});
        if (members <= static_cast<size_t>(baselineMax))
            forms.push_back({"ordered", [&] { return engine::Json::parse(text).size() == members; }, {}});
        forms.push_back({"map", [&] { return nlohmann::json::parse(text).size() == members; }, {}});
        for (int r = 0; r < reps; ++r) {
            // Alternate the order so no form always runs on a warm (or cold) heap.
            for (size_t k = 0; k < forms.size(); ++k) {
                Form& f = forms[r % 2 == 0 ? k : forms.size() - 1 - k];
                f.ms.push_back(TimeMs(f.parse));
            }
        }
        for (const Form& f : forms) {
            bench::Summary s = bench::Summarise(f.ms);
            std::printf("%10zu %9.2f  %-8s %10.2f %10.2f %10.2f\n", members, text.size() / 1048576.0, f.name,
                        s.median, s.mean, s.p95);
        }
        std::fflush(stdout);
        if (last) break;
    }
    return 0;
}
