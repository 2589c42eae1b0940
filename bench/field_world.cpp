// What a shaped battlefield costs the battle's own world, against the flat
// ground it replaces, in the same run: the navmesh build over the field
// against the same box built flat, and rays cast down onto the field's
// collider against rays onto the flat ground box. The two forms alternate in
// order over the rounds.
//
//   field_world [--field NAME] [--rounds R] [--rays N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"
#include "engine/physics/terrain_collider.h"

using namespace engine;

namespace {

struct Config {
    std::string field = "Hills";
    int rounds = 8;
    int rays = 20000;
};
Config opt;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

using Figures = bench::Summary;
using bench::Summarise;

// The battle's ground as the game builds it: a 150 x 110 m box, flat or
// following the field.
void BuildGround(bool shaped) {
    Engine::Get().Reset();
    GameObject* ground = CreateGameObject("Ground");
    auto* surface = ground->AddComponent<NavSurface>();
    surface->size = {150, 1, 110};
    surface->center = {0, -0.5f, 0};
    if (!shaped) {
        auto* box = ground->AddComponent<BoxCollider>();
        box->SetSize({150, 1, 110});
        box->SetCenter({0, -0.5f, 0});
        return;
    }
    auto* field = ground->AddComponent<TerrainField>();
    if (!field->Load("Fields/" + opt.field)) {
        std::fprintf(stderr, "field_world: the field %s did not load\n", opt.field.c_str());
        std::exit(1);
    }
    field->worldOnSurface = true;
    surface->followsField = true;
    ground->AddComponent<TerrainCollider>()->SetField(field->map());
}

double TimeBuild(bool shaped) {
    BuildGround(shaped);
    auto t0 = Clock::now();
    if (!Navigation::Build()) std::exit(1);
    return Ms(t0, Clock::now());
}

// Microseconds per ray, cast down at spots over the battle area.
double TimeRays(bool shaped, int& hits) {
    BuildGround(shaped);
    Physics::SyncTransforms();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-70, 70), z(-50, 50);
    std::vector<Vector3> spots(static_cast<size_t>(opt.rays));
    for (Vector3& s : spots) s = {x(rng), 50, z(rng)};
    hits = 0;
    auto t0 = Clock::now();
    for (const Vector3& s : spots) {
        RaycastHit hit;
        hits += Physics::Raycast(s, Vector3{0, -1, 0}, hit) ? 1 : 0;
    }
    return Ms(t0, Clock::now()) * 1000.0 / static_cast<double>(opt.rays);
}

void Print(const char* what, const char* unit, const Figures& flat, const Figures& shaped) {
    std::printf("%-22s %-6s flat   median %8.3f  mean %8.3f  p95 %8.3f\n", what, unit, flat.median, flat.mean,
                flat.p95);
    std::printf("%-22s %-6s field  median %8.3f  mean %8.3f  p95 %8.3f   (x%.2f of flat)\n", what, unit,
                shaped.median, shaped.mean, shaped.p95, flat.median > 0 ? shaped.median / flat.median : 0);
}

// -1 to go on, else the status to exit with (0 after --help, 2 on a bad
// value or a field the content has not got).
int ParseArgs(int argc, char** argv) {
    namespace cli = engine::cli;
    CLI::App app{
        "the battle's world on a shaped field against the flat ground\n"
        "Navmesh build time in ms and ray casts down in microseconds per ray, the two\n"
        "forms alternating in order over the rounds.",
        "field_world"};
    cli::Text(app, "--field", opt.field, "the field, a name from the content's Fields folder (default Hills)",
              "NAME");
    cli::Integer(app, "--rounds", opt.rounds, 1, 1000, "rounds (default 8)", "R");
    cli::Integer(app, "--rays", opt.rays, 1, 10000000, "rays per round (default 20000)");
    app.footer("0  measured\n1  the world could not be built\n2  a bad command line or an unknown field");
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    std::vector<std::string> fields;
    for (const std::string& path : Resources::List("Fields"))
        fields.push_back(path.substr(path.find('/') + 1));
    if (std::find(fields.begin(), fields.end(), opt.field) != fields.end()) return -1;
    std::string list;
    for (const std::string& f : fields) list += (list.empty() ? "" : ", ") + f;
    return cli::Refuse(app, "--field: no field \"" + opt.field + "\" in " + Resources::ContentDir() +
                                "/Fields (there are: " + (list.empty() ? "none" : list) + ")");
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = ParseArgs(argc, argv); status >= 0) return status;
    Debug::SetEcho(false);
    InstallPhysics();
    InstallNavigation();
    std::vector<double> buildFlat, buildField, rayFlat, rayField;
    int hitsFlat = 0, hitsField = 0;
    for (int r = 0; r < opt.rounds; ++r) {
        bool fieldFirst = r % 2 == 1;
        for (int k = 0; k < 2; ++k) {
            bool shaped = (k == 0) == fieldFirst;
            (shaped ? buildField : buildFlat).push_back(TimeBuild(shaped));
            (shaped ? rayField : rayFlat).push_back(TimeRays(shaped, shaped ? hitsField : hitsFlat));
        }
    }
    Engine::Get().Reset();
    std::printf("field %s, %d rounds, %d rays a round (hits: flat %d, field %d)\n", opt.field.c_str(),
                opt.rounds, opt.rays, hitsFlat, hitsField);
    Print("navmesh build", "ms", Summarise(buildFlat), Summarise(buildField));
    Print("ray cast down", "us", Summarise(rayFlat), Summarise(rayField));
    return 0;
}
