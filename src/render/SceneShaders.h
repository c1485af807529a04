/*
 * Holds GLSL sources as string constants, in vertex and fragment pairs whose in and out variables
 * must match by name and type. The shadow pair lays down depth as the light sees it; the mesh pair
 * projects each point with the light's matrix too and compares it with that depth, so the shadow
 * map has to be filled before meshes are drawn. The unlit pair draws sprites and ribbons without
 * lighting. The vignette and upscale pairs take no vertex attributes: they work out their corners
 * from gl_VertexID, so the vertex count of the draw call alone decides their shape.
 */
#pragma once

// The scene renderer's GLSL programs.
namespace quillet::render::shaders {

// The model matrix arrives as four column attributes, 2 to 5. A local normal (1,0,0) under scale
// (2,1,1) becomes m * (0.25,0,0), of length 0.5, so the fragment stage normalises it; the 1e-10
// floor avoids dividing by a zero scale. vLocal stays unscaled and EdgeDistance multiplies by
// vScale: at local x 0.25 on a box 4 wide, the edge is (0.5 - 0.25) * 4 = 1 unit away. vMaterial's
// components change meaning with KIND, and vEmission.w below 0.5 skips lighting. Only this stage
// has a #version line; the fragment body needs one put before its KIND define, as GLSL wants it
// first.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
layout(location = 8) in vec4 iMaterial;
layout(location = 9) in vec4 iRim;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vNormal;
flat out vec4 vColor;
flat out vec4 vEmission;
out vec4 vLightPosition;
out vec3 vWorld;
out vec3 vLocal;
flat out vec3 vLocalNormal;
flat out vec3 vScale;
flat out float vBottom;
flat out vec4 vMaterial;
flat out vec4 vRim;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // The inverse transpose of rotation times scale: the normal divided by the squared scales.
    mat3 m = mat3(model);
    vec3 scale2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / max(scale2, vec3(1e-10)));
    vColor = iColor;
    vEmission = iEmission;
    vLightPosition = uLightViewProjection * world;
    vWorld = world.xyz;
    vLocal = aPosition;
    vLocalNormal = aNormal;
    vScale = sqrt(scale2);
    vBottom = (model * vec4(0.0, -0.5, 0.0, 1.0)).y;
    vMaterial = iMaterial;
    vRim = iRim;
    gl_Position = uViewProjection * world;
}
)";

// Built once per MaterialKind with "#define KIND n" before it: the software rasteriser runs
// every branch a shader has, so each kind gets a program of its own.
inline constexpr const char* kMeshFragmentBody = R"(
in vec3 vNormal;
flat in vec4 vColor;
flat in vec4 vEmission;
in vec4 vLightPosition;
in vec3 vWorld;
in vec3 vLocal;
flat in vec3 vLocalNormal;
flat in vec3 vScale;
flat in float vBottom;
flat in vec4 vMaterial;
flat in vec4 vRim;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
uniform int uShadows;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform vec3 uEye;
uniform vec3 uEyeForward;
uniform int uOrthographic;
uniform float uVoidDepth;
uniform float uTime;
out vec4 fragColor;
float Sunlit() {
    vec3 p = vLightPosition.xyz / vLightPosition.w * 0.5 + 0.5;
    if (uShadows == 0 || p.z >= 1.0) return 1.0;
    // Two filtered taps across a diagonal, each already a 2 x 2 comparison blend: soft edges
    // over about three texels. (The software rasteriser runs both sides of every branch, so
    // an early stop where the taps agree would save nothing; each tap costs every pixel.)
    float z = p.z - 0.0008;
    return (texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, z)) +
            texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * uShadowTexel, z))) * 0.5;
}
// Value noise from a tiling texture of random texels: one lookup instead of hashing.
uniform sampler2D uNoise;
float Hash(vec2 cell) {
    return texelFetch(uNoise, ivec2(mod(cell, 256.0)), 0).r;
}
float Noise(vec2 p) {
    return texture(uNoise, (p + 0.5) / 256.0).r;
}
// A sine wave of period 1 drawn as two parabolas (within 0.06 of sin(2 pi t)): a few operations
// where the rasteriser's sine costs tens.
float Wave(float t) {
    float x = 1.0 - 2.0 * fract(t);
    return 4.0 * x * (1.0 - abs(x));
}
// Distance in world units from this point of a unit box's face to the face's nearest edge.
float EdgeDistance() {
    vec3 a = abs(vLocalNormal);
    vec3 d = (0.5 - abs(vLocal)) * vScale;
    if (a.x > 0.5) return min(d.y, d.z);
    if (a.y > 0.5) return min(d.x, d.z);
    return min(d.x, d.y);
}
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 albedo = vColor.rgb;
    float alpha = vColor.a;
    vec3 glow = vEmission.rgb;
#if KIND == 1  // floor: tiles, a faint grid, slow variation
        if (n.y > 0.5) {
            // Per tile a step of brightness, over the floor a slow swell: arithmetic only, no
            // lookups, as most of the picture is floor.
            float tile = max(vMaterial.y, 0.05);
            vec2 q = vWorld.xz / tile;
            vec2 cell = floor(q);
            float step = fract(fract(dot(cell, vec2(0.7548776, 0.5698403))) * 17.317) - 0.5;
            float swell = Wave(vWorld.x * 0.0589 + Wave(vWorld.z * 0.0334) * 0.318) * 0.5;
            albedo *= 1.0 + vMaterial.w * (step + swell);
            vec2 g = (0.5 - abs(fract(q) - 0.5)) * tile;
            float line = min(g.x, g.y);
            albedo *= 1.0 - 0.1 * (1.0 - smoothstep(0.0, vMaterial.z + fwidth(line), line));
        } else {
            albedo *= 0.55;
        }
#elif KIND == 2 || KIND == 9  // block: lit top, bevels, dark foot; crate: frame
        float edge = EdgeDistance();
        float bevel = 1.0 - smoothstep(0.0, max(vMaterial.y, 0.005), edge);
#if KIND == 9
        albedo = mix(albedo, albedo * 0.45, bevel);
#else
        if (n.y > 0.7) {
            albedo *= vMaterial.z * (1.0 + 0.05 * (Noise(vWorld.xz * 2.1) - 0.5));
            albedo += bevel * 0.18;
        } else {
            albedo *= 1.0 - 0.22 * bevel;
            float foot = smoothstep(0.0, 0.7, vWorld.y - max(vBottom, 0.0));
            albedo *= mix(vMaterial.w, 1.0, foot);
            albedo *= 1.0 + 0.05 * (Noise(vWorld.xy * 1.7 + vWorld.zz) - 0.5);
        }
#endif
#elif KIND == 4  // hazard stripes
        float s = fract((vWorld.x + vWorld.z) / max(vMaterial.y, 0.05));
        albedo = s < 0.5 ? albedo : vec3(0.08, 0.08, 0.09);
        glow += s < 0.5 ? albedo * 0.25 : vec3(0.0);
#elif KIND == 5  // soft contact shadow
        vec2 halfSize = vScale.xz * 0.5;
        float margin = max(vMaterial.y, 0.01);
        vec2 outside = max(abs(vLocal.xz) * vScale.xz - (halfSize - margin), 0.0);
        float t = 1.0 - smoothstep(0.0, margin, length(outside));
        alpha *= t * t;
#elif KIND == 6  // ring
        float r = length(vLocal.xz) * 2.0;
        float inner = vMaterial.y;
        float band = smoothstep(inner - 0.07, inner, r) * (1.0 - smoothstep(0.92, 1.0, r));
        alpha *= max(band, vMaterial.z * (1.0 - smoothstep(inner - 0.1, inner, r)));
#elif KIND == 7  // water
        float scale = max(vMaterial.y, 0.05);
        vec2 p = vWorld.xz * scale;
        float w = Noise(p + vec2(uTime * 0.35, uTime * 0.2)) + Noise(p * 2.3 - vec2(uTime * 0.3, 0));
        albedo *= 0.85 + 0.2 * w;
        glow += vec3(0.6, 0.75, 0.8) * pow(max(w - 1.35, 0.0) * 2.0, 2.0);
#elif KIND == 8  // terrain beyond the arena
        float size = max(vMaterial.y, 0.1);
        float blot = Noise(vWorld.xz / size) + 0.5 * Noise(vWorld.xz / size * 3.1);
        float speck = Noise(vWorld.xz * 4.3);
        albedo *= 1.0 + vMaterial.z * (blot - 0.75) * 2.0 - 0.1 * smoothstep(0.72, 0.9, speck);
        albedo = mix(albedo, albedo * vec3(1.25, 1.05, 0.75), smoothstep(0.9, 1.3, blot));
#endif
    vec3 rgb;
    if (vEmission.w < 0.5) {
        rgb = albedo + glow;
    } else {
        float facing = max(dot(n, uToLight), 0.0);
        float sunlit = facing > 0.0 ? Sunlit() : 1.0;
        vec3 light = uAmbient + uLightColor * facing * mix(1.0, sunlit, uShadowStrength);
        rgb = albedo * light + glow;
#if KIND == 10  // a figure: the rim light in its team colour
        {
            vec3 toEye = uOrthographic == 1 ? -uEyeForward : normalize(uEye - vWorld);
            float rim = pow(1.0 - max(dot(n, toEye), 0.0), 2.5);
            rgb += vRim.rgb * vRim.a * rim;
        }
#endif
#if KIND == 0 || KIND == 3 || KIND == 10
        // Below the floor everything falls into darkness (floors, walls and marks never go
        // there).
        rgb *= smoothstep(-uVoidDepth, 0.0, vWorld.y);
#endif
    }
    fragColor = vec4(rgb, alpha);
}
)";

// Uses the same attribute locations for position and model columns as kMeshVertex, so one instance
// layout can feed both passes; location 1 is left out because depth needs no normal.
// uLightViewProjection must hold the same matrix in both passes, or Sunlit looks up the wrong
// place. Sunlit maps clip space to 0..1, so a light-space depth of 0.2 becomes 0.6, and compares
// 0.5992 after its bias of 0.0008, which keeps a lit surface from shadowing itself through
// rounding.
inline constexpr const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
uniform mat4 uLightViewProjection;
void main() {
    gl_Position = uLightViewProjection * mat4(iModel0, iModel1, iModel2, iModel3) *
                  vec4(aPosition, 1.0);
}
)";

// Nothing to compute: the rasteriser writes depth by itself, and this pass has no colour output.
inline constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// Positions are already in world space, so there is no model matrix. aUv and aFx are interpolated
// but steer branches in kUnlitFragment, so all vertices of one shape should agree on the sign of
// uv.x and on fx. A disc of alpha 0.5 and white colour has a = 0.5 at its centre and leaves rgb
// 0.5; its output alpha is 0.5 with fx.x = 0, and 0 with fx.x = 1. Under a blend of one and one
// minus source alpha, the first covers half of what is behind and the second only adds to it.
inline constexpr const char* kUnlitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aFx;
uniform mat4 uViewProjection;
out vec4 vColor;
out vec2 vUv;
out vec2 vFx;
void main() {
    vColor = aColor;
    vUv = aUv;
    vFx = aFx;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Sprites (uv in 0..1) are soft discs, or four-pointed stars; ribbons (uv.x < 0, uv.y across
// from -1 to 1) are flat, or soft-edged halos. Colours leave premultiplied: fx.x = 1 adds the
// colour to what is behind instead of covering it.
inline constexpr const char* kUnlitFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
in vec2 vFx;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (vUv.x >= 0.0) {
        vec2 c = vUv * 2.0 - 1.0;
        float r = length(c);
        if (vFx.y > 0.5) {
            float rays = max(1.0 - abs(c.x) * 9.0, 0.0) + max(1.0 - abs(c.y) * 9.0, 0.0);
            a *= clamp(rays * (1.0 - r) + (1.0 - smoothstep(0.0, 0.35, r)), 0.0, 1.0);
        } else {
            a *= 1.0 - smoothstep(0.45, 1.0, r);
        }
    } else if (vFx.y > 0.5) {
        float t = 1.0 - abs(vUv.y);
        a *= t * t;
    }
    if (a <= 0.004) discard;
    fragColor = vec4(vColor.rgb * a, a * (1.0 - vFx.x));
}
)";

// The vignette as an overlay on the finished picture: rings of quads from the ellipse where the
// darkening starts out past the corners, so the untouched middle costs nothing, each vertex
// carrying its shade (the darkening eases in over the rings, linear between them). The fragment
// multiplies what is there (blend: zero, source colour).
// As the vertex shader counts them: 32 segments round, six rings across the ease and one out
// past the corners.
inline constexpr int kVignetteSegments = 32;
// Must stay one more than kEase in kVignetteVertex, just as kVignetteSegments must equal its
// kSegments; GLSL cannot see these constants, so a change has to be made in both places.
inline constexpr int kVignetteRings = 7;
// Six vertices, two triangles, for each quad: 32 * 7 * 6 = 1344. A smaller count would drop the
// outermost quads first, since the shader numbers rings from the inside out.
inline constexpr int kVignetteVertices = kVignetteSegments * kVignetteRings * 6;

inline constexpr const char* kVignetteVertex = R"(#version 330 core
uniform float uIntensity;
uniform float uSmoothness;
out float vShade;
const int kSegments = 32;
const int kEase = 6;
void main() {
    int quad = gl_VertexID / 6;
    int corner = gl_VertexID - quad * 6;
    int segment = quad % kSegments;
    int ring = quad / kSegments;
    int k = segment + ((corner == 2 || corner == 4 || corner == 5) ? 1 : 0);
    int edge = ring + ((corner == 1 || corner == 2 || corner == 4) ? 1 : 0);
    // r: 0 at the centre, 1 in the corners; the last edge lies out past them.
    float s = clamp(uSmoothness, 0.01, 1.0);
    float r = edge <= kEase ? (1.0 - s) + s * float(edge) / float(kEase) : 2.2;
    float angle = 6.2831853 * float(k) / float(kSegments);
    vShade = 1.0 - clamp(uIntensity, 0.0, 1.0) * smoothstep(1.0 - s, 1.0, r);
    gl_Position = vec4(vec2(cos(angle), sin(angle)) * r * 1.41421356, 0.0, 1.0);
}
)";

// Under the zero, source colour blend a shade of 1.0 leaves a pixel alone and 0.7 turns 200 into
// 140. Alpha is 1.0 so that the target's own alpha is multiplied by one and kept.
inline constexpr const char* kVignetteFragment = R"(#version 330 core
in float vShade;
out vec4 fragColor;
void main() {
    fragColor = vec4(vec3(vShade), 1.0);
}
)";

// The picture drawn apart, copied or scaled up onto the screen as it is: a rectangle of two
// triangles over the whole target, which the software rasteriser fills by its fast path.
inline constexpr const char* kUpscaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1),
                                    vec2(0, 1));
    vec2 p = corners[gl_VertexID];
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// When the scene and the target have the same size, each pixel centre falls on a texel centre and
// the copy is exact; otherwise the filter set on the uScene texture decides how it is scaled. uv
// (0, 0) is the bottom left in both, so nothing is flipped.
inline constexpr const char* kUpscaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() {
    fragColor = texture(uScene, vUv);
}
)";

}  // namespace quillet::render::shaders
