#pragma once

// The scene renderer's GLSL programs.
namespace quillet::render::shaders {

inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vNormal;
out vec4 vColor;
out vec4 vEmission;
out vec4 vLightPosition;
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
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec4 vEmission;
in vec4 vLightPosition;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
uniform int uShadows;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
out vec4 fragColor;
float Sunlit() {
    vec3 p = vLightPosition.xyz / vLightPosition.w * 0.5 + 0.5;
    if (uShadows == 0 || p.z >= 1.0) return 1.0;
    // Four filtered taps, each already a 2 x 2 comparison blend: soft edges over about three
    // texels. Two opposite taps that agree mean no edge is near: most of the picture stops there.
    float z = p.z - 0.0008;
    float a = texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, z));
    float b = texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * uShadowTexel, z));
    if (a == b && (a == 0.0 || a == 1.0)) return a;
    return (a + b + texture(uShadowMap, vec3(p.xy + vec2(0.75, -0.75) * uShadowTexel, z)) +
            texture(uShadowMap, vec3(p.xy + vec2(-0.75, 0.75) * uShadowTexel, z))) * 0.25;
}
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float facing = max(dot(n, uToLight), 0.0);
    float sunlit = facing > 0.0 ? Sunlit() : 1.0;
    vec3 light = uAmbient + uLightColor * facing * mix(1.0, sunlit, uShadowStrength);
    vec3 rgb = vColor.rgb * mix(vec3(1.0), light, vEmission.w) + vEmission.rgb;
    fragColor = vec4(rgb, vColor.a);
}
)";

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

inline constexpr const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

inline constexpr const char* kUnlitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Sprites (uv in 0..1) are soft discs; ribbons (uv < 0) are flat.
inline constexpr const char* kUnlitFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (vUv.x >= 0.0) a *= 1.0 - smoothstep(0.45, 1.0, length(vUv * 2.0 - 1.0));
    if (a <= 0.004) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

inline constexpr const char* kPostVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    // One triangle over the whole picture.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kVignetteFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform float uIntensity;
uniform float uSmoothness;
out vec4 fragColor;
void main() {
    vec3 c = texture(uScene, vUv).rgb;
    float r = length(vUv * 2.0 - 1.0) * 0.70710678;  // 0 at the centre, 1 in the corners
    float s = clamp(uSmoothness, 0.01, 1.0);
    float dark = clamp(uIntensity, 0.0, 1.0) * smoothstep(1.0 - s, 1.0, r);
    fragColor = vec4(c * (1.0 - dark), 1.0);
}
)";

}  // namespace quillet::render::shaders
