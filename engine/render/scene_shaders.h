// GLSL of the 3D scene: instanced meshes lit by the sun and a sky hemisphere,
// with sun shadows and fog that fades into the same sky the background shows;
// the sky itself; the depth-only pass of the shadow map; the final composite
// with colour grading and an edge filter. Lighting runs in linear colour and
// is encoded for the display once at the end of the mesh and sky shaders.
#pragma once

namespace engine::shaders {

// Shared by the sky and the fog, so distant ground turns exactly into the
// sky behind it and the horizon shows no seam. Put after the version line.
inline const char* kSkyGlsl = R"(
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
vec3 SkyColor(vec3 dir) {
    float h = clamp(dir.y, -1.0, 1.0);
    float up = smoothstep(0.0, 1.0, clamp(h * 1.4, 0.0, 1.0));
    vec3 c = mix(uHorizon, uZenith, up);
    c = mix(c, uHorizon * 0.92, smoothstep(0.0, 0.6, -h));
    float s = max(dot(dir, -uSunDir), 0.0);
    c += uSunColor * (pow(s, 900.0) * 6.0 + pow(s, 12.0) * 0.18);
    return c;
}
)";

// Places one instance per draw: the model matrix arrives as four column attributes, since a mat4
// takes four locations. iParams.z is read for the rim colour, while vParams.z leaves as the disc
// radius, 1 at 0.5 from the centre, so the rim code must come from iParams. The packing is 1 + r *
// 65536 + g * 256 + b: 16711681 gives code 16711680, hence red 255 and no green or blue. White
// packs to 16777216, still exact in a float. A face seen edge-on has edge 1 and rim 0.45, keeping
// 55 % of its colour. The normal leaves unnormalised; kMeshFs scales it.
inline const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
layout(location = 8) in vec4 aPaint;  // merged meshes: own colour, its share
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
out vec4 vParams;
out vec3 vGlow;  // light added after the sun's: a unit's team-coloured rim
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(m) * aNormal;
    // Decoded to linear here, once per vertex rather than per pixel.
    vColor = vec4(pow(max(mix(iColor.rgb, aPaint.rgb, aPaint.w), vec3(0.0)), vec3(2.2)), iColor.a);
    vParams = iParams;
    // Across a disc (a fan from its centre) this runs 0 to 1 exactly along
    // each spoke: the radius a round sprite fades by.
    vParams.z = length(aPos.xz) * 2.0;
    vGlow = vec3(0.0);
    // The rim colour comes packed as linear 8-bit channels plus one (0: none).
    // A unit's outline catches a light of its team's colour, so a figure
    // stands off the ground and its neighbours at any zoom. Worked out per
    // vertex (the bodies are flat-faced) and folded into the colour, so the
    // pixels pay one add.
    float code = iParams.z - 1.0;
    float len = length(vNormal);
    if (code >= 0.0 && iParams.x < 0.5 && len > 1e-6) {
        vec3 team = vec3(floor(code / 65536.0), mod(floor(code / 256.0), 256.0), mod(code, 256.0)) / 255.0;
        vec3 view = w.xyz - uEye;
        float edge = 1.0 - abs(dot(vNormal / len, view / max(length(view), 1e-4)));
        float rim = edge * edge * edge * 0.45;
        vColor.rgb *= 1.0 - rim;
        vGlow = mix(team, vec3(0.8), 0.3) * 1.5 * rim;
    }
    gl_Position = uViewProj * w;
})";

// Follows the version line and kSkyGlsl.
inline const char* kMeshFs = R"(
in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
in vec4 vParams;  // x: unlit, y: hit flash, z: radius on a disc, w: 1 + a round sprite's solid core (0: none)
in vec3 vGlow;
uniform vec3 uEye;
uniform vec3 uSkyLight;
uniform vec3 uGroundLight;
uniform float uFogDensity;
uniform float uFogStart;
uniform int uShadows;
uniform mat4 uLightViewProj;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
uniform vec2 uShadowBias;  // x: a texel's width in metres, y: depth bias in map units
out vec4 fragColor;

float SunVisibility(vec3 n, float facing) {
    if (uShadows == 0 || facing <= 0.0) return 1.0;
    // Pushed off the surface along its normal, more where the sun grazes it:
    // no self-shadowing stripes, while a surface the sun faces (the ground
    // at a unit's feet) keeps its shadow right up to the caster.
    float push = uShadowBias.x * (0.6 + 1.4 * (1.0 - facing));
    vec4 lp = uLightViewProj * vec4(vWorld + n * push, 1.0);
    vec3 p = lp.xyz / lp.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float lit = 0.0;
    for (int i = -1; i <= 1; i += 2)
        for (int j = -1; j <= 1; j += 2)
            lit += texture(uShadowMap, vec3(p.xy + vec2(i, j) * 0.5 * uShadowTexel, p.z - uShadowBias.y));
    return lit * 0.25;
}

void main() {
    vec3 col = vColor.rgb;
    float alpha = vColor.a;
    vec3 toFrag = vWorld - uEye;
    float dist = length(toFrag);
    // A round sprite on a disc: solid in its core, fading to its edge. No
    // discard: it would cost every opaque draw of this program its early
    // depth test on software GL; the blend hides the corners.
    if (vParams.w > 0.5) alpha *= 1.0 - smoothstep(vParams.w - 1.0, 1.0, vParams.z);
    if (vParams.x < 0.5) {
        float len = length(vNormal);
        vec3 n = len > 1e-6 ? vNormal / len : vec3(0.0, 1.0, 0.0);
        float facing = dot(n, -uSunDir);
        float sun = max(facing, 0.0) * SunVisibility(n, facing);
        vec3 ambient = mix(uGroundLight, uSkyLight, n.y * 0.5 + 0.5);
        col = col * (ambient + uSunColor * sun) + vGlow;
    }
    col = mix(col, vec3(1.0, 0.95, 0.9), clamp(vParams.y, 0.0, 1.0));
    float fd = max(dist - uFogStart, 0.0) * uFogDensity;
    float fog = 1.0 - exp(-fd * fd);
    // Haze along the horizon: seen from low down, distance changes fast from
    // row to row there, and fog by distance alone would end in a seam.
    // It starts farther off the higher the eye: from a battle camera's height
    // the meadow stays clear, and only the far rim of the field softens.
    float grazing = 1.0 - smoothstep(0.0, 0.16, abs(toFrag.y) / max(dist, 1e-4));
    float eyeUp = max(uEye.y - 4.0, 0.0);
    fog = max(fog, grazing * smoothstep(20.0 + 2.5 * eyeUp, 120.0 + 8.0 * eyeUp, dist));
    // Near things skip the sky sum: most of a battle's pixels.
    if (fog > 0.002) col = mix(col, SkyColor(toFrag / max(dist, 1e-4)), fog);
    fragColor = vec4(pow(col, vec3(1.0 / 2.2)), alpha);
})";

// Empty because the rasteriser stores each fragment's depth by itself, and that depth is what the
// sampler2DShadow lookup in kMeshFs compares against. Neither colour nor alpha is looked at, so a
// half-transparent shape drawn with this would throw the same shadow as a solid one. With no
// discard and no write to gl_FragDepth, the depth test can still run early. It carries its own
// version line, unlike kMeshFs and kSkyFs, which need one put before them.
inline const char* kDepthFs = R"(#version 330 core
void main() {})";

// Builds one triangle from gl_VertexID alone, with corners (-1,-1), (3,-1) and (-1,3), which
// covers the whole viewport without a vertex buffer; a core profile still wants a vertex array
// bound. Depth comes out as exactly 1, the far plane, so over a buffer cleared to 1 the sky passes
// a less-or-equal test but not a strict less. The ray is uForward at the centre and uForward +
// uRight at the right edge, so uRight carries the tangent of half the view's width: length 1 for
// 90 degrees with a unit uForward. It stays unnormalised here because only the raw sum
// interpolates linearly; kSkyFs normalises it per pixel.
inline const char* kSkyVs = R"(#version 330 core
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
out vec3 vRay;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vRay = uForward + p.x * uRight + p.y * uUp;
    gl_Position = vec4(p, 1.0, 1.0);
})";

// Follows the version line and kSkyGlsl.
inline const char* kSkyFs = R"(
in vec3 vRay;
out vec4 fragColor;
void main() {
    vec3 c = SkyColor(normalize(vRay));
    fragColor = vec4(pow(c, vec3(1.0 / 2.2)), 1.0);
})";

// Positions are already in world space, so there is no model matrix, and no width either: a line
// that needs thickness must have it in its vertices. The two attributes follow the seven floats of
// the renderer's LineVertex, position first and colour 12 bytes in, so the struct and these
// locations have to change together. The colour is interpolated between vertices, which lets a
// line fade from one end to the other.
inline const char* kLineVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); })";

// Writes the colour as given, without light, fog or gamma. That matches the mesh shaders, which
// decode with 2.2 and encode with 1 / 2.2: an unlit 0.5 becomes about 0.218 there and returns to
// 0.5, the value a line gets directly. Adding an encode here alone would brighten the lines. Alpha
// has an effect only through the blend state set by the caller.
inline const char* kLineFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; })";

inline const char* kPostVs = R"(#version 330 core
uniform vec4 uUv;
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vec2 t = p * 0.5 + 0.5;
    vUv = mix(uUv.xy, uUv.zw, t);
    gl_Position = vec4(p, 0.0, 1.0);
})";

// The edge filter looks at the four diagonal neighbours, finds the direction
// of an edge from their brightness and blends along it: a cheap stand-in for
// multisampling, which the off-screen target does not have.
inline const char* kPostFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform int uGrade;
uniform int uSmooth;
uniform float uSat;
uniform float uContrast;
uniform vec4 uTint;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 Smoothed(vec2 uv) {
    vec2 px = 1.0 / vec2(textureSize(uTex, 0));
    vec3 m = texture(uTex, uv).rgb;
    float lNW = Luma(texture(uTex, uv + vec2(-1.0, -1.0) * px).rgb);
    float lNE = Luma(texture(uTex, uv + vec2(1.0, -1.0) * px).rgb);
    float lSW = Luma(texture(uTex, uv + vec2(-1.0, 1.0) * px).rgb);
    float lSE = Luma(texture(uTex, uv + vec2(1.0, 1.0) * px).rgb);
    float lM = Luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.04, lMax * 0.12)) return m;
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-6.0), vec2(6.0)) * px;
    vec3 a = 0.5 * (texture(uTex, uv - dir / 6.0).rgb + texture(uTex, uv + dir / 6.0).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uTex, uv - dir * 0.5).rgb + texture(uTex, uv + dir * 0.5).rgb);
    float lB = Luma(b);
    return (lB < lMin || lB > lMax) ? a : b;
}
void main() {
    vec3 c = uSmooth != 0 ? Smoothed(vUv) : texture(uTex, vUv).rgb;
    if (uGrade != 0) {
        c = (c - 0.5) * uContrast + 0.5;
        float l = dot(c, vec3(0.299, 0.587, 0.114));
        c = mix(vec3(l), c, uSat) * uTint.rgb;
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
})";

}  // namespace engine::shaders
