/*
 * Turns a JSON document into a list of part model entries without touching the table of registered
 * models. ParsePartModels walks the "models" list and gives each entry either the name of a model
 * it is like or pieces read by ReadPiece, which relies on the small readers above it. Those share
 * one rule: an absent key keeps the default, a malformed one fails the piece. Failures are logged
 * with the source name and cost only the piece or model concerned. Names in "like" are passed on
 * unchecked, so resolving them is up to the caller.
 */
#include "engine/render/model_data.h"

#include <array>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

// Writes out only after all three numbers have passed, so a failure never leaves a half-read
// vector.
bool ReadVec(const Json& j, const char* key, Vector3* out) {
    auto it = j.find(key);
    if (it == j.end()) return true;  // absent keeps the default
    if (!it->is_array() || it->size() != 3) return false;
    float v[3];
    for (size_t i = 0; i < 3; ++i) {
        if (!(*it)[i].is_number()) return false;
        v[i] = (*it)[i].get<float>();
        // Tests the converted float, so a number that became infinite in the conversion is refused
        // too.
        if (!std::isfinite(v[i])) return false;
    }
    *out = {v[0], v[1], v[2]};
    return true;
}

bool ReadColor(const Json& j, Color* out) {
    auto it = j.find("color");
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() < 3 || it->size() > 4) return false;
    // The fourth component stays 1 when only three are given: [0.2, 0.4, 0.6] becomes (0.2, 0.4,
    // 0.6, 1).
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_number()) return false;
        v[i] = (*it)[i].get<float>();
        if (!std::isfinite(v[i])) return false;
    }
    *out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Each name carries its enum value, so the order of the rows below is free. False means a value
// that is not a string or not in the table.
template <class E, size_t N>
bool ReadName(const Json& j, const char* key, const std::array<std::pair<const char*, E>, N>& names, E* out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    for (const auto& [name, value] : names)
        if (*it == name) {
            *out = value;
            return true;
        }
    return false;
}

// Keep the count in each array type equal to its rows: a larger one compiles but leaves null names
// for ReadName to compare with.
const std::array<std::pair<const char*, Primitive>, 7> kShapes{{{"cube", Primitive::Cube},
                                                                {"sphere", Primitive::Sphere},
                                                                {"cylinder", Primitive::Cylinder},
                                                                {"cone", Primitive::Cone},
                                                                {"capsule", Primitive::Capsule},
                                                                {"plane", Primitive::Plane},
                                                                {"disc", Primitive::Disc}}};
const std::array<std::pair<const char*, Paint>, 3> kPaints{
    {{"material", Paint::Material}, {"own", Paint::Own}, {"mix", Paint::Mix}}};
const std::array<std::pair<const char*, PartRole>, 9> kRoles{{{"static", PartRole::Static},
                                                              {"legLeft", PartRole::LegLeft},
                                                              {"legRight", PartRole::LegRight},
                                                              {"armLeft", PartRole::ArmLeft},
                                                              {"armRight", PartRole::ArmRight},
                                                              {"head", PartRole::Head},
                                                              {"wingLeft", PartRole::WingLeft},
                                                              {"wingRight", PartRole::WingRight},
                                                              {"tail", PartRole::Tail}}};

// Builds the piece in a local and copies it out at the end, so out is unchanged on failure. Keys
// it does not ask for are ignored: a piece with "centre" instead of "position" still reads, at the
// default position.
bool ReadPiece(const Json& j, PartPiece* out) {
    if (!j.is_object()) return false;
    Vector3 position, size = Vector3::one(), euler;
    PartPiece p;
    if (!ReadName(j, "shape", kShapes, &p.shape) || !ReadName(j, "paint", kPaints, &p.paint) ||
        !ReadName(j, "role", kRoles, &p.role) || !ReadVec(j, "position", &position) ||
        !ReadVec(j, "size", &size) || !ReadVec(j, "rotation", &euler) || !ReadVec(j, "pivot", &p.pivot) ||
        !ReadColor(j, &p.color))
        return false;
    p.local = Mat4::TRS(position, Quaternion::Euler(euler), size);
    *out = p;
    return true;
}

}  // namespace

std::vector<PartModelEntry> ParsePartModels(const Json& doc, const std::string& source) {
    std::vector<PartModelEntry> out;
    auto list = doc.is_object() ? doc.find("models") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        Debug::LogWarning("Models '" + source + "': no \"models\" list; nothing loaded");
        return out;
    }
    for (const Json& m : *list) {
        PartModelEntry e;
        // The order matters: each test makes the next one valid to run, from object to key to
        // string to text.
        if (!m.is_object() || !m.contains("name") || !m["name"].is_string() ||
            m["name"].get<std::string>().empty()) {
            Debug::LogWarning("Models '" + source + "': a model without a name is left out");
            continue;
        }
        e.model.name = m["name"].get<std::string>();
        // "like" takes precedence: when it is present, "pieces" is not looked at and the entry
        // goes out with no pieces.
        if (auto like = m.find("like"); like != m.end()) {
            if (!like->is_string()) {
                Debug::LogWarning("Models '" + source + "': model '" + e.model.name + "' has a bad \"like\"");
                continue;
            }
            e.like = like->get<std::string>();
            out.push_back(std::move(e));
            continue;
        }
        auto pieces = m.find("pieces");
        if (pieces == m.end() || !pieces->is_array() || pieces->empty()) {
            Debug::LogWarning("Models '" + source + "': model '" + e.model.name + "' has no pieces");
            continue;
        }
        // Counts malformed pieces too, so the number in the warning is the zero-based place in the
        // JSON list: the third piece is 2.
        int index = 0;
        for (const Json& pj : *pieces) {
            PartPiece piece;
            if (ReadPiece(pj, &piece))
                e.model.pieces.push_back(piece);
            else
                Debug::LogWarning("Models '" + source + "': piece " + std::to_string(index) + " of '" +
                                  e.model.name + "' is malformed and left out");
            ++index;
        }
        // A model that lost every piece is dropped; one with some left is kept without the bad
        // ones.
        if (!e.model.pieces.empty()) out.push_back(std::move(e));
    }
    return out;
}

}  // namespace engine
