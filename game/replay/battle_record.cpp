/*
 * Converts battle records and unit placements to JSON and back, and checks each value's type and
 * range on the way in. Small readers such as ReadInt and StringField report failure upwards, and
 * each caller puts its own location in front of the message. RecordFromJson must read in a set
 * order: the format version decides which frame shapes and winners are valid, and the placements
 * limit the unit lists in the hashes. ReadRecordFile adds the size and depth limits for a file.
 */
#include "game/replay/battle_record.h"

#include <cmath>

#include "game/replay/outside_file.h"

namespace game {

namespace {

// The limit is tested on the double before the cast, so a number too large for a float never
// reaches it. `out` changes only on success.
bool ReadFloat(const engine::Json& j, float& out, float limit) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > limit) return false;
    out = static_cast<float>(d);
    return true;
}

// Integers only, in range; a float or a string is a wrong type.
template <class I>
bool ReadInt(const engine::Json& j, I& out, long long lo, long long hi) {
    if (!j.is_number_integer()) return false;
    long long v = 0;
    // Unsigned values are compared before the cast, since one above the signed range would turn
    // negative: 2^64-1 would become -1. This needs `hi` to be zero or more. Negative numbers take
    // the other branch and meet the lower limit below.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) return false;
        v = static_cast<long long>(u);
    } else {
        v = j.get<long long>();
    }
    if (v < lo || v > hi) return false;
    out = static_cast<I>(v);
    return true;
}

engine::Json Vec(engine::Vector3 v) {
    return engine::Json::array({v.x, v.y, v.z});
}

}  // namespace

// Any value other than 0 gives "TeamB".
const char* TeamName(int team) {
    return team == 0 ? "TeamA" : "TeamB";
}

// Frames are stored as runs of equal steps, so the total is the sum of their counts: runs of 100
// and 20 make 120 frames.
int64_t BattleRecord::FrameCount() const {
    int64_t n = 0;
    for (const FrameRun& f : frames) n += f.count;
    return n;
}

// The sandbox flag wins over the scene, so a sandbox battle never shows its level number.
std::string BattleRecord::Where() const {
    if (sandbox) return "沙盒";
    if (scene == "GamePlay") return std::to_string(level);
    return scene;
}

// The counterpart of PlacementFromJson: the arrays must keep the order x, y, z and x, y, z, w,
// because the reader goes by index.
engine::Json PlacementToJson(const Placement& p) {
    return {{"team", TeamName(p.team)},
            {"id", p.id},
            {"upgrade", p.upgrade},
            {"position", Vec(p.position)},
            {"rotation", engine::Json::array({p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w})}};
}

// Fields are written to `out` as they are checked, so after a failure it may be half filled.
// Messages start with the field name, and callers add the list index.
bool PlacementFromJson(const engine::Json& j, Placement& out, std::string& error) {
    if (!j.is_object()) return error = "not an object", false;
    auto team = j.find("team");
    if (team == j.end() || !team->is_string() || (*team != "TeamA" && *team != "TeamB"))
        return error = "team: expected \"TeamA\" or \"TeamB\"", false;
    out.team = *team == "TeamA" ? 0 : 1;
    auto id = j.find("id");
    if (id == j.end() || !ReadInt(*id, out.id, 0, 9999)) return error = "id: expected a catalogue ID", false;
    auto up = j.find("upgrade");
    // Set before the lookup because the field may be missing, and `out` could hold an older value.
    out.upgrade = 0;
    if (up != j.end() && !ReadInt(*up, out.upgrade, 0, 99))
        return error = "upgrade: expected an upgrade level 0 to 99", false;
    auto pos = j.find("position");
    if (pos == j.end() || !pos->is_array() || pos->size() != 3 ||
        !ReadFloat((*pos)[0], out.position.x, kMaxCoordinate) ||
        !ReadFloat((*pos)[1], out.position.y, kMaxCoordinate) ||
        !ReadFloat((*pos)[2], out.position.z, kMaxCoordinate))
        return error = "position: expected three finite numbers", false;
    auto rot = j.find("rotation");
    // A missing rotation means no rotation.
    out.rotation = engine::Quaternion::identity();
    if (rot != j.end()) {
        // The limit of 2 per component is only a rough bound; the length test below is what
        // decides.
        if (!rot->is_array() || rot->size() != 4 || !ReadFloat((*rot)[0], out.rotation.x, 2) ||
            !ReadFloat((*rot)[1], out.rotation.y, 2) || !ReadFloat((*rot)[2], out.rotation.z, 2) ||
            !ReadFloat((*rot)[3], out.rotation.w, 2))
            return error = "rotation: expected a quaternion of four numbers", false;
        // This is the squared length, so 0.98 to 1.02 allows a length of about 0.99 to 1.01,
        // enough for rounding in the text. (0, 0.7071, 0, 0.7071) gives about 1.0 and passes; all
        // zeros fail. The value is kept as read, not normalized.
        const float n = out.rotation.x * out.rotation.x + out.rotation.y * out.rotation.y +
                        out.rotation.z * out.rotation.z + out.rotation.w * out.rotation.w;
        if (n < 0.98f || n > 1.02f) return error = "rotation: not a unit quaternion", false;
    }
    return true;
}

// Every field that RecordFromJson requires must be written here, or the record cannot be read
// back.
engine::Json RecordToJson(const BattleRecord& r) {
    engine::Json j = engine::Json::object();
    j["format"] = kRecordFormat;
    // The record's own version is written, not the current constant, and it decides how the frames
    // and the winner are checked on reading.
    j["formatVersion"] = r.formatVersion;
    j["gameVersion"] = r.gameVersion;
    j["contentDigest"] = r.contentDigest;
    j["date"] = r.date;
    j["scene"] = r.scene;
    j["level"] = r.level;
    j["sandbox"] = r.sandbox;
    j["battleTestUnits"] = r.battleTestUnits;
    j["seed"] = r.seed;
    j["randomState"] = r.randomState;
    j["clock"] = {{"time", r.startTime},
                  {"unscaledTime", r.startUnscaledTime},
                  {"fixedAccumulator", r.startFixedAccumulator},
                  {"frameCount", r.startFrameCount}};
    engine::Json placements = engine::Json::array();
    for (const Placement& p : r.placements) placements.push_back(PlacementToJson(p));
    j["placements"] = std::move(placements);
    engine::Json frames = engine::Json::array();
    for (const FrameRun& f : r.frames) {
        // A run has three numbers, or four with the speed factor. A version 1 record with a fourth
        // number would be refused by ReadFrames.
        engine::Json run = engine::Json::array({f.dt, f.timeScale, f.count});
        // Most frames run at the player's normal speed: the factor only where it is not.
        if (f.playerScale != 1) run.push_back(f.playerScale);
        frames.push_back(std::move(run));
    }
    j["frames"] = std::move(frames);
    j["result"] = {{"winner", r.winner}, {"duration", r.duration}};
    j["statistics"] = {{"TeamATotal", r.stats.TeamATotal},
                       {"TeamBTotal", r.stats.TeamBTotal},
                       {"TeamACount", r.stats.TeamACount},
                       {"TeamBCount", r.stats.TeamBCount}};
    engine::Json hashes = engine::Json::array();
    for (const StateSample& s : r.hashes)
        hashes.push_back({{"second", s.second}, {"hash", HashHex(s.hash)}, {"units", PackUnits(s.units)}});
    j["hashes"] = std::move(hashes);
    j["finalHash"] = HashHex(r.finalHash);
    return j;
}

namespace {

// `out` points into `j` and is valid only as long as that document lives unchanged.
bool Field(const engine::Json& j, const char* key, const engine::Json*& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) {
        error = std::string(key) + ": missing";
        return false;
    }
    out = &*it;
    return true;
}

// The limit counts bytes, so text outside ASCII reaches it with fewer characters.
bool StringField(const engine::Json& j, const char* key, std::string& out, size_t maxLen,
                 std::string& error) {
    const engine::Json* v = nullptr;
    if (!Field(j, key, v, error)) return false;
    if (!v->is_string() || v->get_ref<const std::string&>().size() > maxLen) {
        error = std::string(key) + ": expected a string of at most " + std::to_string(maxLen) + " bytes";
        return false;
    }
    out = v->get<std::string>();
    return true;
}

// Combines the lookup with ReadInt, so a missing key and a wrong value give different messages.
// Both start with the key, ready for a caller's prefix.
template <class I>
bool IntField(const engine::Json& j, const char* key, I& out, long long lo, long long hi,
              std::string& error) {
    const engine::Json* v = nullptr;
    if (!Field(j, key, v, error)) return false;
    if (!ReadInt(*v, out, lo, hi)) {
        error = std::string(key) + ": expected a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    return true;
}

// Needs out.formatVersion to be set already. Runs are appended to `out`, which RecordFromJson has
// cleared.
bool ReadFrames(const engine::Json& j, BattleRecord& out, std::string& error) {
    if (!j.is_array() || j.size() > kMaxFrameRuns) return error = "frames: expected a bounded list", false;
    int64_t total = 0;
    for (size_t i = 0; i < j.size(); ++i) {
        const engine::Json& f = j[i];
        FrameRun run;
        const std::string at = "frames[" + std::to_string(i) + "]";
        // Version 1 knew no player speed factor: its frames have three numbers.
        const size_t most = out.formatVersion >= 2 ? 4 : 3;
        // The frame time must be above 0, but a time scale or speed factor of 0 is allowed. When
        // the fourth number is missing, playerScale keeps its default. The size test comes before
        // the indexing it protects.
        if (!f.is_array() || f.size() < 3 || f.size() > most || !ReadFloat(f[0], run.dt, 1.0f) ||
            !(run.dt > 0) || !ReadFloat(f[1], run.timeScale, 100.0f) || run.timeScale < 0 ||
            !ReadInt(f[2], run.count, 1, 100000000) ||
            (f.size() == 4 && (!ReadFloat(f[3], run.playerScale, 1.0f) || run.playerScale < 0)))
            return error = at + ": expected [frame time 0..1, time scale 0..100, count, speed factor 0..1]",
                   false;
        total += run.count;
        // Each run may have up to 100,000,000 frames, and so may the sum: two runs of 60,000,000
        // fail at the second. Testing after every addition also keeps the total far from overflow.
        if (total > 100000000) return error = at + ": too many frames", false;
        out.frames.push_back(run);
    }
    return true;
}

// Needs out.placements to be filled already, because its size is passed to UnpackUnits as the
// limit for each sample.
bool ReadHashes(const engine::Json& j, BattleRecord& out, std::string& error) {
    if (!j.is_array() || j.size() > kMaxSeconds) return error = "hashes: expected a bounded list", false;
    int last = 0;
    for (size_t i = 0; i < j.size(); ++i) {
        const engine::Json& h = j[i];
        const std::string at = "hashes[" + std::to_string(i) + "]";
        StateSample s;
        std::string hex, units, why;
        if (!h.is_object()) return error = at + ": not an object", false;
        // The lower limit of last + 1 makes the seconds strictly rise from 1 or later: 1, 2, 5
        // passes and 1, 2, 2 does not. Gaps are allowed.
        if (!IntField(h, "second", s.second, last + 1, static_cast<long long>(kMaxSeconds), why) ||
            !StringField(h, "hash", hex, 16, why) ||
            !StringField(h, "units", units, kMaxPlacements * 12, why))
            return error = at + "." + why, false;
        // StringField only caps the length at 16; the digits themselves are checked here.
        if (!ParseHashHex(hex, s.hash)) return error = at + ".hash: expected 16 hex digits", false;
        if (!UnpackUnits(units, s.units, out.placements.size()))
            return error = at + ".units: not a packed unit list", false;
        last = s.second;
        out.hashes.push_back(std::move(s));
    }
    return true;
}

}  // namespace

// Starts from an empty record and stops at the first problem, so `out` is complete only when the
// result is true. Unknown keys are ignored.
bool RecordFromJson(const engine::Json& j, BattleRecord& out, std::string& error) {
    out = BattleRecord{};
    if (!j.is_object()) return error = "the document is not an object", false;
    std::string format;
    if (!StringField(j, "format", format, 64, error)) return false;
    if (format != kRecordFormat) return error = "format: not a battle record", false;
    if (!IntField(j, "formatVersion", out.formatVersion, 0, 1000000, error)) return false;
    // Tested before the other fields, so a record of another version is reported as such and not
    // as a missing or wrong field.
    if (out.formatVersion < kOldestRecordFormatVersion || out.formatVersion > kRecordFormatVersion)
        return error = "formatVersion: " + std::to_string(out.formatVersion) +
                       " is not a version this game reads (" + std::to_string(kOldestRecordFormatVersion) +
                       " to " + std::to_string(kRecordFormatVersion) + ")",
               false;
    if (!StringField(j, "gameVersion", out.gameVersion, 128, error) ||
        !StringField(j, "contentDigest", out.contentDigest, 64, error) ||
        !StringField(j, "date", out.date, 64, error) || !StringField(j, "scene", out.scene, 32, error) ||
        !IntField(j, "level", out.level, 0, 100000, error) ||
        !IntField(j, "battleTestUnits", out.battleTestUnits, 0, 10000, error) ||
        !StringField(j, "randomState", out.randomState, 20000, error))
        return false;
    // Seeds take the whole unsigned range of --seed.
    auto seed = j.find("seed");
    // Not read through IntField, whose range ends at the signed 64-bit maximum and would refuse
    // the upper half of the seeds.
    if (seed == j.end() || !seed->is_number_unsigned())
        return error = "seed: expected a whole number from 0 to " + std::to_string(UINT64_MAX), false;
    out.seed = seed->get<uint64_t>();
    // StringField has only limited the length; these two names are the only ones accepted.
    if (out.scene != "BattleTest" && out.scene != "GamePlay")
        return error = "scene: expected \"BattleTest\" or \"GamePlay\"", false;
    const engine::Json* v = nullptr;
    if (!Field(j, "clock", v, error)) return false;
    {
        std::string why;
        // ReadFloat is used just to test type and range, and the value itself is taken as a
        // double. A float near 100000 seconds moves in steps of about 0.008, too coarse to restore
        // the clock exactly.
        auto num = [&](const char* key, double& out) {
            auto it = v->find(key);
            float probe = 0;
            if (it == v->end() || !ReadFloat(*it, probe, 1e12f)) return false;
            out = it->get<double>();
            return true;
        };
        // The detail in `why` is dropped: one message covers the whole clock. The object test
        // comes first because num looks up keys in it.
        if (!v->is_object() || !num("time", out.startTime) || !num("unscaledTime", out.startUnscaledTime) ||
            !num("fixedAccumulator", out.startFixedAccumulator) ||
            !IntField(*v, "frameCount", out.startFrameCount, 0, INT64_MAX, why))
            return error = "clock: expected time, unscaledTime, fixedAccumulator and frameCount", false;
    }
    if (!Field(j, "sandbox", v, error)) return false;
    if (!v->is_boolean()) return error = "sandbox: expected true or false", false;
    out.sandbox = v->get<bool>();
    if (!Field(j, "placements", v, error)) return false;
    // The count is tested before any placement is read, which bounds the work of the loop below.
    if (!v->is_array() || v->size() > kMaxPlacements)
        return error = "placements: expected a list of at most " + std::to_string(kMaxPlacements), false;
    for (size_t i = 0; i < v->size(); ++i) {
        Placement p;
        std::string why;
        if (!PlacementFromJson((*v)[i], p, why))
            return error = "placements[" + std::to_string(i) + "]." + why, false;
        out.placements.push_back(p);
    }
    // Read after the version, which sets how many numbers a frame run may have.
    if (!Field(j, "frames", v, error) || !ReadFrames(*v, out, error)) return false;
    if (!Field(j, "result", v, error)) return false;
    if (!v->is_object()) return error = "result: not an object", false;
    std::string why;
    if (!StringField(*v, "winner", out.winner, 8, why)) return error = "result." + why, false;
    // A draw is valid from version 2 on; in a version 1 record it is an error, and the message
    // lists only the winners that version allows.
    const bool drawn = out.winner == "draw" && out.formatVersion >= 2;
    if (out.winner != "TeamA" && out.winner != "TeamB" && !drawn)
        return error = out.formatVersion >= 2 ? "result.winner: expected \"TeamA\", \"TeamB\" or \"draw\""
                                              : "result.winner: expected \"TeamA\" or \"TeamB\"",
               false;
    auto d = v->find("duration");
    float duration = 0;
    // Checked as a float but stored from the JSON number as a double, like the clock values.
    if (d == v->end() || !ReadFloat(*d, duration, 1e7f) || duration < 0)
        return error = "result.duration: expected seconds", false;
    out.duration = d->get<double>();
    if (!Field(j, "statistics", v, error)) return false;
    if (!v->is_object()) return error = "statistics: not an object", false;
    // The unit counts share the limit for the placement list.
    const long long cap = static_cast<long long>(kMaxPlacements);
    if (!IntField(*v, "TeamATotal", out.stats.TeamATotal, 0, cap, why) ||
        !IntField(*v, "TeamBTotal", out.stats.TeamBTotal, 0, cap, why) ||
        !IntField(*v, "TeamACount", out.stats.TeamACount, 0, cap, why) ||
        !IntField(*v, "TeamBCount", out.stats.TeamBCount, 0, cap, why))
        return error = "statistics." + why, false;
    // Must follow the placements, whose number limits each sample's unit list.
    if (!Field(j, "hashes", v, error) || !ReadHashes(*v, out, error)) return false;
    std::string hex;
    if (!StringField(j, "finalHash", hex, 16, error)) return false;
    if (!ParseHashHex(hex, out.finalHash)) return error = "finalHash: expected 16 hex digits", false;
    return true;
}

// Each failure names the path, followed by the cause: reading, parsing or a field, as in "<path>:
// statistics.TeamACount: missing".
bool ReadRecordFile(const std::string& path, BattleRecord& out, std::string& error) {
    std::string text, readError;
    if (!ReadBoundedFile(path, kMaxRecordBytes, text, readError))
        return error = path + ": " + readError, false;
    engine::Json doc;
    std::string parseError;
    // A record is never deeper than a few levels.
    if (!engine::ParseJson(text, doc, &parseError, 16))
        return error = path + ": not JSON (" + parseError + ")", false;
    std::string why;
    if (!RecordFromJson(doc, out, why)) return error = path + ": " + why, false;
    return true;
}

}  // namespace game
