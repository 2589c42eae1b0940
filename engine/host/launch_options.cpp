#include "engine/host/launch_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/core/context.h"
#include "engine/core/parallel.h"
#include "engine/core/parse.h"

namespace engine {

LaunchOptions& Launch() {
    return Context::Current().Part<LaunchOptions>();
}

namespace {

template <class T>
bool ParseInteger(const std::string& text, T min, T max, T& out) {
    std::optional<long long> v = ParseInt64(text);
    if (!v || *v < static_cast<long long>(min) || *v > static_cast<long long>(max)) return false;
    out = static_cast<T>(*v);
    return true;
}

// The seed takes the whole unsigned 64-bit range, beyond what ParseInt64 reads.
bool ParseSeed(const std::string& text, uint64_t& out) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

bool ParseSeconds(const std::string& text, double& out) {
    std::optional<double> v = ParseDouble(text);
    if (!v || *v <= 0 || *v > 1e7) return false;
    out = *v;
    return true;
}

bool ParseWindow(const std::string& text, int& w, int& h) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    // Below 640x480 the screens cannot be laid out without cutting controls off.
    return ParseInteger(text.substr(0, x), kMinWindowWidth, 16384, w) &&
           ParseInteger(text.substr(x + 1), kMinWindowHeight, 16384, h);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool ValidChannel(const std::string& c) {
    return c == "NONE" || c == "OPPO" || c == "VIVO" || c == "XIAOMI" || c == "HUAWEI";
}

// Options that take a value.
bool TakesValue(const std::string& name) {
    static const char* names[] = {"--script",  "--data-dir", "--content", "--seed",   "--fps",
                                  "--channel", "--ad-host",  "--scene",   "--window", "--units",
                                  "--frames",  "--seconds",  "--threads"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool Apply(const std::string& name, const std::string& value, LaunchOptions& o, std::string* error) {
    auto bad = [&](const char* what) {
        if (error) *error = "bad value for " + name + ": \"" + value + "\" (" + what + ")";
        return false;
    };
    if (name == "--script") {
        if (value.empty()) return bad("a file name or -");
        o.script = value;
        o.hasScript = true;
    } else if (name == "--data-dir") {
        if (value.empty()) return bad("a folder");
        o.dataDir = value;
    } else if (name == "--content") {
        if (value.empty()) return bad("a folder");
        o.contentDir = value;
    } else if (name == "--seed") {
        if (!ParseSeed(value, o.seed)) return bad("a whole number >= 0");
    } else if (name == "--fps") {
        if (!ParseInteger(value, 1, 1000, o.fps)) return bad("1 to 1000");
    } else if (name == "--channel") {
        std::string c = Upper(value);
        if (!ValidChannel(c)) return bad("NONE, OPPO, VIVO, XIAOMI or HUAWEI");
        o.channel = c;
    } else if (name == "--ad-host") {
        if (value != "silent" && value != "complete" && value != "fail")
            return bad("silent, complete or fail");
        o.adHost = value;
    } else if (name == "--scene") {
        if (value.empty()) return bad("a scene name");
        o.scene = value;
    } else if (name == "--window") {
        if (!ParseWindow(value, o.windowWidth, o.windowHeight))
            return bad("WxH, at least 640x480, at most 16384 each");
    } else if (name == "--units") {
        if (!ParseInteger(value, 1, 10000, o.units)) return bad("1 to 10000");
    } else if (name == "--frames") {
        if (!ParseInteger<int64_t>(value, 1, 1000000000, o.frames)) return bad("1 to 1000000000");
    } else if (name == "--seconds") {
        if (!ParseSeconds(value, o.seconds)) return bad("a positive number of seconds");
    } else if (name == "--threads") {
        if (!ParseInteger(value, 1, Parallel::kMaxThreads, o.threads)) return bad("1 to 1024 threads");
    } else {
        if (error) *error = "unknown option " + name;
        return false;
    }
    return true;
}

}  // namespace

bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--online") {
            out.online = true;
        } else if (arg == "--test-ads") {
            out.testAds = true;
        } else if (arg.rfind("--", 0) == 0) {
            std::string name = arg, value;
            size_t eq = arg.find('=');
            bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            if (!TakesValue(name)) {
                if (error) *error = "unknown option " + name;
                return false;
            }
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    if (error) *error = "missing value for " + name;
                    return false;
                }
                value = args[++i];
            }
            if (!Apply(name, value, out, error)) return false;
        } else {
            if (error) *error = "unexpected argument \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

void ResolveDefaults(LaunchOptions& o) {
    // Scripts send the host's notices themselves, so the simulated host keeps
    // quiet there unless asked; an interactive run answers like a working SDK.
    if (o.adHost.empty()) o.adHost = o.hasScript ? "silent" : "complete";
}

std::string LaunchUsage() {
    return "usage: armybattle [options]\n"
           "  --help                 show this text\n"
           "  --headless             run without a window\n"
           "  --script FILE|-        run driver commands from FILE (- for stdin)\n"
           "  --data-dir DIR         folder of the save file and stored settings\n"
           "  --content DIR          folder of the game content\n"
           "  --seed N               seed of the random source (default 1)\n"
           "  --fps N                headless frame rate, fixed frame time 1/N (default 60)\n"
           "  --channel NAME         NONE, OPPO, VIVO, XIAOMI or HUAWEI (default NONE)\n"
           "  --ad-host MODE         silent, complete or fail (default: silent with a script,\n"
           "                         complete otherwise)\n"
           "  --scene NAME           start scene\n"
           "  --online               report the network as reachable\n"
           "  --test-ads             show the ad test harness (for testers)\n"
           "  --window WxH           window size (default 1280x720)\n"
           "  --units N              units per team in battle test scenes\n"
           "  --threads N            threads for engine work that does not depend on order\n"
           "                         (default: every core; 1 keeps it all on one thread)\n"
           "  --frames N             stop a headless run after N frames\n"
           "  --seconds S            stop a headless run after S seconds of frame time\n";
}

}  // namespace engine
