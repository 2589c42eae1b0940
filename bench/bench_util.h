// What every timing tool here shares: the summary of a sample (median, mean,
// p95) and a strict argument reader, so a typo in a number is an error, not
// a silent zero that times the wrong thing.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/parse.h"

namespace bench {

struct Summary {
    double median = 0, mean = 0, p95 = 0;
};

inline Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    return s;
}

// Walks argv once. Each accessor takes the option's value and checks it; the
// first bad value or unknown option makes ok() false with a message printed.
class Args {
public:
    Args(const char* tool, int argc, char** argv) : tool_(tool), argc_(argc), argv_(argv) {}

    // Advances to the next option; false at the end or after an error.
    bool Next() {
        if (!ok_ || ++i_ >= argc_) return false;
        opt_ = i_;
        return true;
    }
    bool Is(const char* name) const { return std::strcmp(argv_[opt_], name) == 0; }
    bool IsHelp() const { return Is("--help") || Is("-h"); }

    bool Int(int& out, int lo, int hi) {
        const char* v = Value();
        std::optional<int> n = v ? engine::ParseInt(v) : std::nullopt;
        if (n && *n >= lo && *n <= hi) {
            out = *n;
            return true;
        }
        return Fail("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    bool Double(double& out, double lo, double hi) {
        const char* v = Value();
        std::optional<double> d = v ? engine::ParseDouble(v) : std::nullopt;
        if (d && *d >= lo && *d <= hi) {
            out = *d;
            return true;
        }
        return Fail("a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    // "1,2,4": every item in [lo, hi], at least one.
    bool IntList(std::vector<int>& out, int lo, int hi) {
        const char* v = Value();
        std::vector<int> got;
        std::string s = v ? v : "";
        size_t pos = 0;
        while (v && pos <= s.size()) {
            size_t comma = s.find(',', pos);
            std::string tok = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            std::optional<int> n = engine::ParseInt(tok);
            if (!n || *n < lo || *n > hi)
                return Fail("a list of numbers from " + std::to_string(lo) + " to " + std::to_string(hi));
            got.push_back(*n);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        if (got.empty()) return Fail("a list of numbers");
        out = got;
        return true;
    }
    bool Text(const char*& out) {
        const char* v = Value();
        if (v) {
            out = v;
            return true;
        }
        return Fail("a value");
    }
    void Unknown() {
        std::fprintf(stderr, "%s: unknown argument %s (see --help)\n", tool_, argv_[opt_]);
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    const char* Value() { return i_ + 1 < argc_ ? argv_[++i_] : nullptr; }
    bool Fail(const std::string& want) {
        std::fprintf(stderr, "%s: %s wants %s (see --help)\n", tool_, argv_[opt_], want.c_str());
        ok_ = false;
        return false;
    }

    const char* tool_;
    int argc_;
    char** argv_;
    int i_ = 0;
    int opt_ = 0;  // the option whose value is being read
    bool ok_ = true;
};

}  // namespace bench
