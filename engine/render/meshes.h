// Geometry the renderer draws: a handful of primitive shapes, and part models
// composed of primitives so every unit type has a silhouette of its own without
// any mesh files. The engine knows only the primitive names; the game registers
// its art by mesh name at start-up.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/view/mat4.h"

namespace engine {

enum class Primitive { Cube, Sphere, Cylinder, Cone, Capsule, Plane, Disc, Count };

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<unsigned short> indices;
};

// Each primitive fits the box [-0.5, 0.5]^3 (the plane and disc lie in y = 0).
MeshData BuildPrimitive(Primitive p);
// The same shape with fewer faces (round ones only), for distant units.
MeshData BuildLowPrimitive(Primitive p);

// Parts of a model that procedural animation moves on their own.
enum class PartRole { Static, LegLeft, LegRight, ArmLeft, ArmRight, Head, WingLeft, WingRight, Tail };

// How a piece is coloured: by the renderer's material, by its own colour, or half
// way between (trim that still shows the team).
enum class Paint { Material, Own, Mix };

struct PartPiece {
    Primitive shape = Primitive::Cube;
    Mat4 local;  // inside the model's unit box
    Color color = Color::white();
    Paint paint = Paint::Material;
    PartRole role = PartRole::Static;
    Vector3 pivot;  // joint the role rotates about, in the model's unit box
};

struct PartModel {
    std::string name;
    std::vector<PartPiece> pieces;
    // The few biggest pieces, unposed: what a distant unit is drawn with.
    std::vector<PartPiece> farPieces = {};
};

// Builds a model piece by piece (sizes and positions inside the unit box).
struct PartModelBuilder {
    PartModel model;
    explicit PartModelBuilder(std::string name = "");
    PartModelBuilder& Add(Primitive shape, Vector3 centre, Vector3 size, Paint paint = Paint::Material,
                          Color color = Color::white(), PartRole role = PartRole::Static, Vector3 pivot = {},
                          Vector3 euler = {});
};

// Adds or replaces the model drawn for `model.name`. False for a model with no
// name or no pieces.
bool RegisterPartModel(PartModel model);
// Draws `alias` as the model `existing` (upgraded gear, other spellings).
// False when `existing` is unknown.
bool RegisterPartAlias(const std::string& alias, const std::string& existing);
// Back to the primitive models only (tests).
void ResetPartModels();
// Changes whenever the table does (a registration, a reset, another art
// asset): a model pointer kept from an older generation may dangle.
unsigned PartModelGeneration();

// The model for a renderer's mesh name; primitive names give a one-piece model.
// Null for a name nobody knows (the caller draws a cube and says so once).
const PartModel* FindPartModel(const std::string& mesh);
// Every part model name, for tools and tests.
std::vector<std::string> PartModelNames();

}  // namespace engine
