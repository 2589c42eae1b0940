// A battle record: everything that decides how a battle plays out (content
// digest, seed, the random stream at the start, placements, the frame times
// and time scale the player's pauses made), its result and statistics, and the
// state hash per simulated second. Written as versioned JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "game/replay/state_hash.h"

namespace game {

// 2: frames carry the player's speed factor, and "draw" is a result.
constexpr int kRecordFormatVersion = 2;
constexpr int kOldestRecordFormatVersion = 1;
constexpr const char* kRecordFormat = "armybattle-battle-record";
constexpr const char* kGameVersion = "armybattle 1.0";
// Outside input is read only up to these sizes.
constexpr size_t kMaxRecordBytes = 64u << 20;
constexpr size_t kMaxPlacements = 20000;
constexpr size_t kMaxFrameRuns = 2000000;
constexpr size_t kMaxSeconds = 100000;
constexpr float kMaxCoordinate = 100000.0f;

struct Placement {
    int team = 0;  // 0: TeamA, 1: TeamB
    int id = 0;    // catalogue ID
    int upgrade = 0;
    engine::Vector3 position;
    engine::Quaternion rotation;
};

// `count` frames in a row of the same real frame time, the game's time scale
// and the player's speed factor (pause 0, slow motion 0.25; fast forward is
// whole extra frames, so it shows as more frames).
struct FrameRun {
    float dt = 0;
    float timeScale = 1;
    int64_t count = 0;
    float playerScale = 1;
    bool SameStep(const FrameRun& o) const {
        return dt == o.dt && timeScale == o.timeScale && playerScale == o.playerScale;
    }
};

struct BattleStats {
    int TeamATotal = 0, TeamBTotal = 0, TeamACount = 0, TeamBCount = 0;
};

struct BattleRecord {
    int formatVersion = kRecordFormatVersion;
    std::string gameVersion = kGameVersion;
    std::string contentDigest;
    std::string date;   // UTC, ISO 8601
    std::string scene;  // "BattleTest" or "GamePlay"
    int level = 0;
    bool sandbox = false;
    int battleTestUnits = 0;  // the size the test field was built for
    uint64_t seed = 0;
    std::string randomState;
    // The engine clock at the start, so timers and fixed steps fall alike.
    double startTime = 0, startUnscaledTime = 0, startFixedAccumulator = 0;
    int64_t startFrameCount = 0;
    std::vector<Placement> placements;
    std::vector<FrameRun> frames;
    std::string winner;   // "TeamA", "TeamB" or "draw"
    double duration = 0;  // simulated seconds from the start to the end
    BattleStats stats;
    std::vector<StateSample> hashes;
    uint64_t finalHash = 0;

    int64_t FrameCount() const;
    // "沙盒" for sandbox, the level number, or the test scene's name.
    std::string Where() const;
};

engine::Json RecordToJson(const BattleRecord& r);
// Checks every field; on failure `error` names the field.
bool RecordFromJson(const engine::Json& j, BattleRecord& out, std::string& error);
// Reads `path` within the size bound; `error` names the file and the field.
bool ReadRecordFile(const std::string& path, BattleRecord& out, std::string& error);

// Placements shared with layouts.
engine::Json PlacementToJson(const Placement& p);
bool PlacementFromJson(const engine::Json& j, Placement& out, std::string& error);

const char* TeamName(int team);

}  // namespace game
