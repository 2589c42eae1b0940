#!/usr/bin/env python3
"""Writes the unit templates this script owns and the icon sprite of every
catalogue row.

    tools/gen_templates.py CONTENT_DIR      (the game's is content/)

Templates: content/Army/<ID>/<ID>.json for the rows listed in UNITS below.
Rows that are hand-made elsewhere are never written, so running the script
cannot clobber them. A unit's health, damage and speed come from its level-0
catalogue record, so the template and the catalogue agree.

Icons: content/Army/<ID>/Icon/<ID>.json for every catalogue row, a sprite
description tinted by the unit's class. The desktop renderer draws the real
picture over it from the template's meshes.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from manpage import ManParser  # noqa: E402

# The unit templates' team materials. The grid tints of the sides are defined
# once in game/session/game_constants.h (kTeamAColor, kTeamBColor).
TEAM_A = {"name": "TeamA_Blue", "color": [0.2, 0.4, 0.95, 1]}
TEAM_B = {"name": "TeamB_Red", "color": [0.9, 0.2, 0.2, 1]}

ANIM_STATES = {
    "Idle": 1.0,
    "Run": 0.6,
    "Attack": 0.8,
    "Damage": 0.4,
    "Death": {"length": 1.5, "end": "hold"},
}

# Gear that has an upgraded look from the third level on.
ARMOURED = {"sword", "bow", "club", "staff", "rifle"}

# Sizes grow a little with each upgrade level so a veteran stands out.
LEVEL_GROWTH = 0.04


def rnd(v):
    return [round(x, 4) for x in v]


def part(kind, mesh, size, offset):
    return {"type": kind, "mesh": mesh, "size": rnd(size), "offset": rnd(offset)}


def variant(level, body, gear, extras):
    """One upgrade variant: the body dressed in the team material, its gear,
    and any separately posed pieces (a couched lance...) as children."""
    k = 1 + LEVEL_GROWTH * level

    def scaled(kind, mesh, size, offset, upgrade):
        if upgrade and level >= 2 and mesh in ARMOURED:
            mesh += ".armoured"
        return part(kind, mesh, [s * k for s in size], offset)

    comps = [scaled("SkinnedMeshRenderer", m, s, o, False) for m, s, o in body]
    comps.append({"type": "NPCMaterial"})
    comps += [scaled("MeshRenderer", m, s, o, True) for m, s, o in gear]
    v = {"name": str(level), "components": comps}
    if extras:
        v["children"] = [{
            "name": e["name"],
            "position": e["position"],
            "rotation": e["rotation"],
            "components": [scaled("MeshRenderer", m, s, o, True) for m, s, o in e["parts"]],
        } for e in extras]
    return v


def template(cid, row, u):
    attrs = row["CharacterAttributes"][0]
    behaviour = {
        "type": "NPCBehaviour",
        "Team": "TeamA",
        "NPCType": u["npcType"],
        "Era": u.get("era", "Other"),
        "Health": attrs["Health"],
        "Damage": attrs["Damage"],
        "AttackRange": u["range"],
        "MinAttackDelay": u["delays"][0],
        "MaxAttackDelay": u["delays"][1],
        "CharacterId": cid,
        "UpgradeId": 0,
        "BloodEffect": "Army/Projectiles/BloodEffect",
        "EffectPoint": "EffectPoint",
        "Levels": "Levels",
        "MaterialTeamA": TEAM_A,
        "MaterialTeamB": TEAM_B,
    }
    behaviour.update(u.get("behaviour", {}))
    weapon = {"type": "NPCWeapon"}
    weapon.update(u["weapon"])
    box, capsule = u["box"], u["capsule"]
    comps = [
        behaviour,
        {"type": "NPCStateManager", "UpdateDelay": 0.1},
        weapon,
        {"type": "NPCMovement", "MoveSpeed": attrs["Speed"], "RotateSpeed": 360},
        {"type": "NPCAnimator", "IdleState": "Idle", "ChaseState": "Run", "AttackState": "Attack",
         "DamageState": "Damage", "DeathState": "Death"},
        {"type": "AudioSource", "playOnAwake": False, "volume": 0.8},
        {"type": "PathFollower", "canSearch": False, "canMove": False, "endReachedDistance": 0.3},
        {"type": "Seeker"},
        {"type": "LocalAvoidance", "radius": u["avoid"]},
        # The box is what the player taps to pick a placed unit; the battle
        # turns it off (a flyer's falls with it, so that one is solid).
        {"type": "BoxCollider", "isTrigger": not u.get("solidBox", False), "size": box[0], "center": box[1]},
        {"type": "CapsuleCollider", "isTrigger": True, "radius": capsule[0], "height": capsule[1],
         "center": [0, capsule[2], 0]},
    ]
    # The animator sits on the unit itself so it poses every variant.
    comps.append({"type": "Animator", "states": ANIM_STATES, "default": "Idle"})
    levels = {
        "name": "Levels",
        "children": [variant(i, u["body"], u.get("gear", []), u.get("extras", [])) for i in range(5)],
    }
    children = [levels, {"name": "EffectPoint", "position": [0, u["effectY"], 0], "components": []}]
    children += u.get("children", [])
    return {"name": row["CharacterName"], "components": comps, "children": children}


def origin(pos, pitch):
    return {"name": "ProjectileOrigin", "position": pos, "rotation": [pitch, 0, 0]}


# Shared shapes.
HUMAN_BOX = ([[1, 2, 1], [0, 1, 0]])
HUMAN_CAPSULE = (0.4, 1.8, 0.9)
RIDER_BOX = ([[1.2, 2.6, 2.2], [0, 1.3, 0]])
RIDER_CAPSULE = (0.6, 2.6, 1.3)


def soldier(extra=None):
    b = [("soldier.body", [0.6, 1.2, 0.4], [0, 0.9, 0]), ("soldier.head", [0.3, 0.3, 0.3], [0, 1.7, 0])]
    return b + (extra or [])


def rider(mount, mountSize, mountY, seatY):
    return [(mount, mountSize, [0, mountY, 0]),
            ("soldier.body", [0.6, 1.0, 0.4], [0, seatY, 0]),
            ("soldier.head", [0.3, 0.3, 0.3], [0, seatY + 0.65, 0])]


ARROW = "Army/Projectiles/Arrow"
FIREBALL = "Army/Projectiles/Fireball"
RAY = "Army/Projectiles/BulletRay"
FLASH = "Army/Projectiles/MuzzleFlash"

UNITS = {
    1: {  # Crossbowman: slow to reload, flat and far
        "npcType": "Knights", "range": 450, "delays": [3, 5], "avoid": 0.5,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": ARROW, "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 24, "OriginOffset": 0.12, "AttackSound": "crossbow_release"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("gun", [0.08, 0.1, 0.7], [0.3, 1.25, 0.35]), ("bow", [0.7, 0.12, 0.12], [0.3, 1.28, 0.7])],
        "children": [origin([0, 1.3, 0.8], -4)],
    },
    2: {  # Slinger: quick throws of a plain stone on a high arc
        "npcType": "Orcs", "range": 300, "delays": [1.5, 3.5], "avoid": 0.5,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": "Army/2/SlingStone", "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 40, "OriginOffset": 0.3, "AttackSound": "sling_throw"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("rock", [0.16, 0.16, 0.16], [0.38, 1.55, 0.1]), ("cylinder", [0.03, 0.6, 0.03], [0.38, 1.2, 0.1])],
        "children": [origin([0.3, 1.6, 0.5], -10)],
    },
    3: {  # Musketeer: a hit-scan shot after a long reload
        "npcType": "Knights", "range": 450, "delays": [3.5, 6], "avoid": 0.5,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": RAY, "ProjectileOrigin": "ProjectileOrigin",
                   "spark": FLASH, "sparkOrigin": "ProjectileOrigin", "AttackSound": "musket_shot"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier([("cylinder", [0.36, 0.22, 0.36], [0, 1.92, 0])]),
        "gear": [("gun", [0.08, 0.08, 1.3], [0.3, 1.3, 0.5])],
        "children": [origin([0, 1.3, 1.2], 0)],
    },
    5: {  # Longbowman: the longest reach of the archers
        "npcType": "Knights", "range": 650, "delays": [2.5, 5], "avoid": 0.5,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": ARROW, "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 26, "OriginOffset": 0.25, "AttackSound": "longbow_release"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("bow", [0.12, 1.6, 0.2], [0.35, 1.1, 0.2])],
        "children": [origin([0, 1.5, 0.5], -8)],
    },
    6: {  # Peasant: a pitchfork and not much else
        "npcType": "Orcs", "range": 5, "delays": [2, 5], "avoid": 0.5,
        "weapon": {"Weapon": "MELEE", "AttackSound": "pitchfork_hit"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier([("cone", [0.5, 0.2, 0.5], [0, 1.9, 0])]),
        "gear": [("spear", [0.06, 1.5, 0.06], [0.35, 0.95, 0.25])],
    },
    8: {  # Spearman: reach beats a sword
        "npcType": "Knights", "range": 9, "delays": [2, 4.5], "avoid": 0.5,
        "weapon": {"Weapon": "MELEE", "AttackSound": "spear_hit"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("spear", [0.08, 2.2, 0.08], [0.38, 1.2, 0.3]), ("shield", [0.1, 0.6, 0.45], [-0.38, 1.0, 0.15])],
    },
    9: {  # Axeman: heavy, slow blows
        "npcType": "Orcs", "range": 6, "delays": [2.5, 5], "avoid": 0.5,
        "weapon": {"Weapon": "MELEE", "AttackSound": "axe_hit"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("axe", [0.45, 1.1, 0.1], [0.42, 1.05, 0.3])],
    },
    11: {  # Shieldbearer: a wall with a short sword
        "npcType": "Knights", "range": 5, "delays": [3, 5], "avoid": 0.6,
        "weapon": {"Weapon": "MELEE", "AttackSound": "shield_bash_hit"},
        "box": ([[1.2, 2, 1.1], [0, 1, 0]]), "capsule": (0.5, 1.8, 0.9), "effectY": 1.2,
        "body": soldier(),
        "gear": [("shield", [0.14, 1.2, 0.9], [-0.15, 0.95, 0.45]), ("sword", [0.08, 0.6, 0.08], [0.4, 1.0, 0.3])],
    },
    12: {  # Scout Rider: light and quick
        "npcType": "Knights", "range": 7, "delays": [1.5, 3.5], "avoid": 0.8,
        "weapon": {"Weapon": "MELEE", "AttackSound": "sword_hit"},
        "box": RIDER_BOX, "capsule": RIDER_CAPSULE, "effectY": 1.6,
        "body": rider("horse", [0.7, 1.3, 1.8], 0.65, 1.7),
        "gear": [("sword", [0.08, 0.8, 0.08], [0.4, 1.8, 0.3])],
    },
    13: {  # Lancer: a couched lance, the cavalry's longest reach
        "npcType": "Knights", "range": 10, "delays": [2.5, 5], "avoid": 0.8,
        "weapon": {"Weapon": "MELEE", "AttackSound": "lance_hit"},
        "box": RIDER_BOX, "capsule": RIDER_CAPSULE, "effectY": 1.6,
        "body": rider("horse", [0.8, 1.4, 2.0], 0.7, 1.8),
        "gear": [("shield", [0.1, 0.6, 0.45], [-0.42, 1.85, 0.1])],
        "extras": [{"name": "Lance", "position": [0.4, 1.9, 0.4], "rotation": [90, 0, 0],
                    "parts": [("spear", [0.09, 2.8, 0.09], [0, 0.9, 0])]}],
    },
    14: {  # Horse Archer: shoots from the saddle
        "npcType": "Orcs", "range": 350, "delays": [2, 4], "avoid": 0.8,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": ARROW, "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 20, "OriginOffset": 0.2, "AttackSound": "bow_draw"},
        "box": RIDER_BOX, "capsule": RIDER_CAPSULE, "effectY": 1.6,
        "body": rider("horse", [0.7, 1.3, 1.9], 0.65, 1.7),
        "gear": [("bow", [0.1, 1.0, 0.2], [0.35, 1.9, 0.2])],
        "children": [origin([0, 2.1, 0.8], -5)],
    },
    15: {  # Heavy Cavalry: barded horse, armoured rider
        "npcType": "Knights", "range": 8, "delays": [2.5, 5], "avoid": 0.9,
        "weapon": {"Weapon": "MELEE", "AttackSound": "sword_hit"},
        "box": ([[1.4, 2.8, 2.4], [0, 1.4, 0]]), "capsule": (0.7, 2.8, 1.4), "effectY": 1.7,
        "body": rider("horse", [0.95, 1.5, 2.2], 0.75, 1.9)
        + [("cube", [1.0, 0.5, 1.6], [0, 1.1, 0])],
        "gear": [("sword", [0.12, 1.1, 0.12], [0.45, 2.0, 0.3]), ("shield", [0.12, 0.7, 0.5], [-0.45, 1.95, 0.1])],
    },
    16: {  # Camel Rider: taller mount, curved blade
        "npcType": "Orcs", "range": 7, "delays": [2, 4.5], "avoid": 0.8,
        "weapon": {"Weapon": "MELEE", "AttackSound": "sword_hit"},
        "box": ([[1.2, 3.0, 2.2], [0, 1.5, 0]]), "capsule": (0.6, 3.0, 1.5), "effectY": 1.9,
        "body": rider("camel", [0.8, 1.9, 2.0], 0.95, 2.2),
        "gear": [("sword", [0.1, 0.9, 0.14], [0.42, 2.3, 0.3])],
    },
    20: {  # Cannon: an explosive round over a long range
        "npcType": "Knights", "range": 1000, "delays": [4.5, 7], "avoid": 1.2,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": "Army/20/Cannonball", "ProjectileOrigin": "ProjectileOrigin",
                   "spark": FLASH, "sparkOrigin": "ProjectileOrigin", "Force": 110, "OriginOffset": 0.2,
                   "AttackSound": "cannon_shot"},
        "box": ([[1.8, 1.4, 2.8], [0, 0.7, 0]]), "capsule": (0.9, 1.8, 0.9), "effectY": 1.0,
        "body": [("cube", [1.0, 0.35, 2.0], [0, 0.55, -0.2]),
                 ("tank.barrel", [0.4, 0.4, 1.9], [0, 0.95, 0.1]),
                 ("cylinder", [0.15, 1.0, 1.0], [0.65, 0.5, -0.3]),
                 ("cylinder", [0.15, 1.0, 1.0], [-0.65, 0.5, -0.3])],
        "children": [origin([0, 1.0, 1.3], -12)],
    },
    21: {  # Ballista: a giant bolt, no blast
        "npcType": "Orcs", "range": 900, "delays": [3.5, 6], "avoid": 1.2,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": "Army/21/Bolt", "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 60, "OriginOffset": 0.15, "AttackSound": "ballista_bow_release"},
        "box": ([[2.0, 1.6, 2.6], [0, 0.8, 0]]), "capsule": (1.0, 2.0, 1.0), "effectY": 1.1,
        "body": [("cube", [1.2, 0.5, 2.4], [0, 0.5, 0]),
                 ("bow", [2.2, 0.25, 0.35], [0, 1.15, 0.8]),
                 ("cube", [0.2, 0.2, 2.0], [0, 1.1, 0.1])],
        "children": [origin([0, 1.25, 1.3], -6)],
    },
    26: {  # Berserker: two axes, no pause between blows
        "npcType": "Orcs", "range": 6, "delays": [1, 2.5], "avoid": 0.5,
        "weapon": {"Weapon": "MELEE", "AttackSound": "axe_hit"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier(),
        "gear": [("axe", [0.35, 0.8, 0.1], [0.42, 1.0, 0.3]), ("axe", [0.35, 0.8, 0.1], [-0.42, 1.0, 0.3])],
    },
    27: {  # Fire Mage: a caster's fireball, a glowing orb on the staff
        "npcType": "Skeletons", "range": 350, "delays": [2, 4.5], "avoid": 0.5,
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": FIREBALL, "ProjectileOrigin": "ProjectileOrigin",
                   "Force": 55, "OriginOffset": 0, "AttackSound": "fire_cast"},
        "box": HUMAN_BOX, "capsule": HUMAN_CAPSULE, "effectY": 1.2,
        "body": soldier([("cone", [0.4, 0.5, 0.4], [0, 2.05, 0])]),
        "gear": [("staff", [0.08, 1.6, 0.08], [0.35, 1.0, 0.2]), ("fireball", [0.25, 0.25, 0.25], [0.35, 1.85, 0.2])],
        "children": [origin([0, 1.5, 0.6], 0)],
    },
    28: {  # Ogre: a big brute with a club
        "npcType": "Orcs", "range": 9, "delays": [3, 5], "avoid": 1.1,
        "weapon": {"Weapon": "MELEE", "AttackSound": "club_smash_hit"},
        "box": ([[1.8, 3.6, 1.4], [0, 1.8, 0]]), "capsule": (0.9, 3.6, 1.8), "effectY": 2.1,
        "body": [("ogre.body", [1.6, 2.8, 1.2], [0, 1.5, 0]), ("soldier.head", [0.55, 0.5, 0.55], [0, 3.1, 0])],
        "gear": [("club", [0.3, 1.4, 0.3], [0.95, 1.7, 0.4])],
    },
    31: {  # Titan: giant-sized, armoured, a war hammer
        "npcType": "Knights", "range": 12, "delays": [3, 5], "avoid": 1.5,
        "weapon": {"Weapon": "MELEE", "AttackSound": "titan_hammer_hit"},
        "box": ([[2.2, 5.0, 1.8], [0, 2.5, 0]]), "capsule": (1.1, 5.0, 2.5), "effectY": 2.9,
        "body": [("giant.body", [1.8, 4.0, 1.3], [0, 2.2, 0]), ("soldier.head", [0.7, 0.7, 0.7], [0, 4.5, 0])],
        "gear": [("hammer", [0.4, 2.2, 0.4], [1.15, 2.5, 0.5]), ("shield", [0.2, 1.6, 1.2], [-1.15, 2.3, 0.2])],
    },
    33: {  # War Elephant: a huge beast with a rider and tusks
        "npcType": "Orcs", "range": 12, "delays": [2.5, 5], "avoid": 1.6,
        "weapon": {"Weapon": "MELEE", "AttackSound": "elephant_stomp_hit"},
        "box": ([[2.2, 3.6, 3.6], [0, 1.8, 0]]), "capsule": (1.3, 3.6, 1.8), "effectY": 2.2,
        "body": [("elephant", [2.0, 2.8, 3.4], [0, 1.4, 0]),
                 ("soldier.body", [0.6, 1.0, 0.4], [0, 3.2, -0.4]),
                 ("soldier.head", [0.3, 0.3, 0.3], [0, 3.85, -0.4])],
        "gear": [("cone", [0.15, 0.15, 1.0], [0.35, 1.4, 1.9]), ("cone", [0.15, 0.15, 1.0], [-0.35, 1.4, 1.9]),
                 ("spear", [0.08, 1.8, 0.08], [0.4, 3.4, -0.2])],
    },
    34: {  # Phoenix: a fire bird that flies and hurls fireballs
        "npcType": "Orcs", "era": "Dragon", "range": 400, "delays": [2, 4], "avoid": 1.3,
        "behaviour": {"ExplosionParticle": "Army/Projectiles/DragonHit"},
        "weapon": {"Weapon": "PROJECTILE", "BulletPrefab": FIREBALL, "ProjectileOrigin": "ProjectileOrigin",
                   "spark": FLASH, "sparkOrigin": "Head", "Force": 60, "OriginOffset": 0, "AttackSound": "phoenix_fire"},
        "solidBox": True,
        "box": ([[2.0, 1.4, 2.6], [0, 0.7, 0]]), "capsule": (1.1, 4.2, 2.6), "effectY": 3.0,
        "body": [("phoenix", [1.2, 1.0, 2.4], [0, 3.3, 0]), ("dragon.wings", [5.4, 0.8, 1.2], [0, 3.5, 0])],
        "children": [
            {"name": "Head", "position": [0, 3.7, 1.4],
             "components": [part("MeshRenderer", "sphere", [0.5, 0.5, 0.5], [0, 0, 0]),
                            part("MeshRenderer", "cone", [0.15, 0.15, 0.4], [0, -0.05, 0.35])]},
            origin([0, 3.5, 1.8], 20),
        ],
    },
}

# Projectiles that only one unit fires live next to it.
PROJECTILES = {
    "Army/2/SlingStone": {
        "name": "SlingStone", "layer": 12,
        "components": [
            {"type": "ProjectileBullet", "DestroyTime": 1.5, "FireSound": "sling_whoosh", "bulletType": "Arrow_Rock"},
            {"type": "Rigidbody", "mass": 0.05, "useGravity": True},
            {"type": "SphereCollider", "radius": 0.1},
            {"type": "AudioSource", "playOnAwake": False},
            part("MeshRenderer", "rock", [0.18, 0.18, 0.18], [0, 0, 0]),
        ],
    },
    "Army/20/Cannonball": {
        "name": "Cannonball", "layer": 12,
        "components": [
            {"type": "ProjectileBullet", "DestroyTime": 2, "FireSound": "cannon_whistle", "isExplosive": True,
             "ExplosionEffect": "Army/Projectiles/Explosion", "ExplosionRadius": 2.5, "ExplosionSound": "explosion"},
            {"type": "Rigidbody", "mass": 0.1, "useGravity": True},
            {"type": "SphereCollider", "radius": 0.2},
            {"type": "AudioSource", "playOnAwake": False},
            part("MeshRenderer", "cannonball", [0.4, 0.4, 0.4], [0, 0, 0]),
        ],
    },
    "Army/21/Bolt": {
        "name": "Bolt", "layer": 12,
        "components": [
            {"type": "ProjectileBullet", "DestroyTime": 2, "FireSound": "arrow_release", "bulletType": "Arrow_Rock"},
            {"type": "Rigidbody", "mass": 0.06, "useGravity": True},
            {"type": "SphereCollider", "radius": 0.15},
            {"type": "AudioSource", "playOnAwake": False},
            part("MeshRenderer", "arrow", [0.14, 0.14, 1.8], [0, 0, 0]),
        ],
    },
}

# Icon tint per class: Ranged, Melee, Cavalry, Heavy, Special, Epic.
CLASS_TINT = [
    [0.45, 0.75, 0.35],
    [0.7, 0.72, 0.78],
    [0.72, 0.52, 0.3],
    [0.5, 0.5, 0.46],
    [0.62, 0.4, 0.8],
    [0.95, 0.78, 0.25],
]


def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(tmp, path)


def main():
    p = ManParser("gen_templates.py", "writes unit templates and icon sprites from the catalogue", __doc__,
                  "0  the files are written\n1  the catalogue is missing or names no such row\n"
                  "2  a bad command line")
    p.add_argument("content", metavar="CONTENT_DIR", help="the content folder to write into (holds GameMeta.json)")
    a = p.parse_args()
    content = a.content
    if not os.path.isfile(os.path.join(content, "GameMeta.json")):
        p.error(f"CONTENT_DIR: no GameMeta.json in {content}")
    with open(os.path.join(content, "GameMeta.json"), encoding="utf-8") as f:
        rows = json.load(f)["MetaData"]
    made = 0
    for cid, u in sorted(UNITS.items()):
        if cid >= len(rows):
            sys.exit(f"row {cid} is not in the catalogue")
        write(os.path.join(content, "Army", str(cid), f"{cid}.json"), template(cid, rows[cid], u))
        made += 1
    for name, doc in PROJECTILES.items():
        write(os.path.join(content, name + ".json"), doc)
    for cid, row in enumerate(rows):
        cls = row.get("CharacterType", 0)
        tint = CLASS_TINT[cls] if 0 <= cls < len(CLASS_TINT) else [1, 1, 1]
        # A small shift per row so neighbours in a panel differ.
        shade = 0.9 + 0.2 * ((cid * 7) % 5) / 4
        tint = [round(min(1.0, c * shade), 3) for c in tint]
        write(os.path.join(content, "Army", str(cid), "Icon", f"{cid}.json"),
              {"width": 128, "height": 128, "tint": tint})
    print(f"{made} templates, {len(PROJECTILES)} projectiles, {len(rows)} icons")


if __name__ == "__main__":
    main()
