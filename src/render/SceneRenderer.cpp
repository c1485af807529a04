/*
 * Draws one frame of the 3D world with OpenGL. Render gathers solids, ribbons, sprites and lights
 * into frame_, sorts pointers to the solids into order_ and casters_, uploads both as one instance
 * buffer, then draws shadows, opaque solids, transparent ones, unlit quads and the vignette, and
 * where needed copies the picture to the screen. The pointers go into frame_.solids, so that
 * vector must not change between sorting and the last draw. drawingKind_ tells DrawBatches which
 * mesh program is in use and has to agree with it. Create, Render and destruction need the GL
 * context current.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Vignette.h"
#include "render/CameraView.h"
#include "render/SceneShaders.h"
#include "render/ShadowFit.h"

namespace quillet::render {

namespace {

const Vec3 kDefaultLightDirection = math::Normalized(Vec3(0.35f, -0.85f, 0.4f));
const Vec3 kBackground(0.13f, 0.14f, 0.17f);

// The values here light a scene that has no enabled Light.
struct LightSetting {
    Vec3 direction = kDefaultLightDirection;
    Vec3 color{0.62f, 0.6f, 0.56f};
    Vec3 ambient{0.46f, 0.48f, 0.53f};
    float shadowStrength = 0.65f;
};

// The first enabled Light found wins and the rest are ignored. Intensity scales its colour but not
// the ambient part.
LightSetting SceneLight(Machine& machine) {
    LightSetting s;
    for (const Light* l : machine.scenes().FindObjectsOfType<Light>()) {
        if (!l->isActiveAndEnabled()) continue;
        s.direction = math::Normalized(l->transform().forward());
        // A direction still shorter than half a unit after normalising points nowhere; shading and
        // the shadow fit both need a real one.
        if (math::Magnitude(s.direction) < 0.5f) s.direction = kDefaultLightDirection;
        s.color = Vec3(l->color.r, l->color.g, l->color.b) * std::max(l->intensity, 0.0f);
        s.ambient = Vec3(l->ambientColor.r, l->ambientColor.g, l->ambientColor.b);
        s.shadowStrength = std::clamp(l->shadowStrength, 0.0f, 1.0f);
        break;
    }
    return s;
}

/// Meshes in a fixed order, so that equal ones lie together.
/// The mesh program a solid is drawn with: its MaterialKind, or the rim program for a plain one
/// with a rim light.
int KindOf(const Solid& s) {
    // The kind travels as a float, so it is rounded rather than cut: 1.9999 still gives 2.
    int kind = static_cast<int>(s.material.x + 0.5f);
    // The result indexes meshPrograms_, so a number outside the enum falls back to plain.
    if (kind < 0 || kind > static_cast<int>(MaterialKind::Crate)) kind = 0;
    // 10 is the number after Crate; a new MaterialKind with that value would collide with the rim
    // program.
    if (kind == 0 && s.rim.a > 0.0f) kind = 10;
    return kind;
}

/// Meshes and their looks in a fixed order, so that equal ones lie together: a batch shares
/// both, and the shader branches once for all its pixels.
bool MeshBefore(const Solid& a, const Solid& b) {
    // The ground last: what stands on it is drawn first and hides it from shading.
    bool groundA = KindOf(a) == static_cast<int>(MaterialKind::Floor) ||
                   KindOf(a) == static_cast<int>(MaterialKind::Terrain);
    bool groundB = KindOf(b) == static_cast<int>(MaterialKind::Floor) ||
                   KindOf(b) == static_cast<int>(MaterialKind::Terrain);
    // When just one of the two is ground, a comes first exactly if b is the ground. All tests here
    // have to stay a strict ordering, as std::stable_sort requires.
    if (groundA != groundB) return groundB;
    if (a.primitive != b.primitive) return a.primitive < b.primitive;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (KindOf(a) != KindOf(b)) return KindOf(a) < KindOf(b);
    return a.coarse < b.coarse;
}

/// Whether two solids go in one instanced draw; shadows are drawn coarse, whatever the solid's
/// look, and with one program.
bool SameMesh(const Solid& a, const Solid& b, bool shadows) {
    // Without the look in the test, one shadow batch can span solids of several kinds, since depth
    // is all it writes.
    return a.primitive == b.primitive && a.mesh == b.mesh &&
           (shadows || (KindOf(a) == KindOf(b) && a.coarse == b.coarse));
}

/// The primitives that come in a coarse cut.
bool Round(PrimitiveKind kind) {
    return kind == PrimitiveKind::Sphere || kind == PrimitiveKind::Capsule ||
           kind == PrimitiveKind::Cylinder || kind == PrimitiveKind::Cone;
}

// Appends one vertex in the layout that Init describes to OpenGL: position at float 0, colour at
// 3, corner at 7, additive and soft at 9. A change here needs kUnlitFloats and those offsets
// changed too.
void PushVertex(std::vector<float>& v, const Vec3& p, const Color& c, float u, float w,
                float additive = 0.0f, float soft = 0.0f) {
    v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a, u, w, additive, soft});
}

constexpr int kUnlitFloats = 11;

/// The six planes of a view-projection (xyz inward normal, w offset), not normalised.
std::array<Vec4, 6> Planes(const Mat4& m) {
    // glm stores columns, so m[column][row] has to be picked across to get a row.
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    // A point is in view when -w <= x, y, z <= w in clip space; each sum or difference of rows is
    // one of these tests written as a plane: left, right, bottom, top, near, far.
    return {row(3) + row(0), row(3) - row(0), row(3) + row(1),
            row(3) - row(1), row(3) + row(2), row(3) - row(2)};
}

bool Inside(const std::array<Vec4, 6>& planes, const Vec3& c, float r) {
    // The planes are not unit length, so the radius is scaled by the normal's length to be
    // compared in the same measure.
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), c) + p.w < -r * math::Magnitude(Vec3(p))) return false;
    return true;
}

bool Inside(const std::array<Vec4, 6>& planes, const Bounds& b) {
    for (const Vec4& p : planes) {
        // The corner farthest along the inward normal: if even that one is outside, the whole box
        // is. A box near an edge of the view may pass though it cannot be seen, which costs a draw
        // but loses nothing.
        Vec3 far(p.x > 0.0f ? b.max.x : b.min.x, p.y > 0.0f ? b.max.y : b.min.y,
                 p.z > 0.0f ? b.max.z : b.min.z);
        if (glm::dot(Vec3(p), far) + p.w < 0.0f) return false;
    }
    return true;
}

}  // namespace

SceneRenderer::SceneRenderer(SceneRendererOptions options) : options_(options) {}

std::unique_ptr<SceneRenderer> SceneRenderer::Create(std::string* error,
                                                     SceneRendererOptions options) {
    std::unique_ptr<SceneRenderer> r(new SceneRenderer(options));
    // A failed Init destroys the half-built renderer here, so the destructor has to cope with a
    // setup that stopped at any point.
    if (!r->Init(error)) return nullptr;
    return r;
}

bool SceneRenderer::Init(std::string* error) {
    // One program per kind from a single source. The text is put together here because #version
    // has to come before the KIND define.
    for (int kind = 0; kind < kMeshPrograms; ++kind) {
        std::string fragment = "#version 330 core\n#define KIND " + std::to_string(kind) + "\n" +
                               shaders::kMeshFragmentBody;
        if (!meshPrograms_[static_cast<size_t>(kind)].Build(shaders::kMeshVertex, fragment.c_str(),
                                                            error))
            return false;
    }
    if (!shadowProgram_.Build(shaders::kShadowVertex, shaders::kShadowFragment, error) ||
        !unlitProgram_.Build(shaders::kUnlitVertex, shaders::kUnlitFragment, error) ||
        !vignetteProgram_.Build(shaders::kVignetteVertex, shaders::kVignetteFragment, error) ||
        !upscaleProgram_.Build(shaders::kUpscaleVertex, shaders::kUpscaleFragment, error))
        return false;
    // Made first, as GpuMeshes takes the buffer's name when it is built.
    glGenBuffers(1, &instanceBuffer_);
    meshes_ = std::make_unique<GpuMeshes>(instanceBuffer_);

    glGenVertexArrays(1, &unlitVao_);
    glBindVertexArray(unlitVao_);
    glGenBuffers(1, &unlitBuffer_);
    // The buffer has to be bound before the pointers are set: the vertex array records whichever
    // one is bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, unlitBuffer_);
    const GLsizei stride = kUnlitFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(7 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(9 * sizeof(float)));
    // The core profile refuses to draw without a vertex array, even where the shader reads no
    // attributes; the vignette and the final copy use this one.
    glGenVertexArrays(1, &emptyVao_);
    glBindVertexArray(0);

    // Random texels for the surfaces' noise, the same on every run.
    {
        std::vector<uint8_t> texels(256 * 256);
        // A xorshift generator: the fixed start makes it repeatable, and it must not be zero, or
        // each texel would be zero.
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& t : texels) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            t = static_cast<uint8_t>(state >> 24);
        }
        glGenTextures(1, &noiseTexture_);
        glBindTexture(GL_TEXTURE_2D, noiseTexture_);
        // Rows of single bytes are packed tightly; the alignment goes back to 4, OpenGL's default,
        // for later uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 256, 256, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The default minifying filter expects mipmaps, and without them the texture would count
        // as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    for (const ShaderProgram& p : meshPrograms_) {
        p.Use();
        // Sampler units are fixed once here; Render must bind the shadow map to unit 0 and the
        // noise to unit 1.
        glUniform1i(p.Uniform("uShadowMap"), 0);
        glUniform1i(p.Uniform("uNoise"), 1);
    }
    upscaleProgram_.Use();
    glUniform1i(upscaleProgram_.Uniform("uScene"), 0);
    glUseProgram(0);
    // Reports an error raised anywhere above, but also one that was already pending before Init.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    return true;
}

SceneRenderer::~SceneRenderer() {
    // The meshes were built on the instance buffer, so they go before it.
    meshes_.reset();
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteBuffers(1, &unlitBuffer_);
    glDeleteVertexArrays(1, &unlitVao_);
    glDeleteVertexArrays(1, &emptyVao_);
    // The handles from here on are tested because their objects are made late: the shadow map and
    // the scene target only come into being when a frame needs them.
    if (noiseTexture_) glDeleteTextures(1, &noiseTexture_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColor_) glDeleteTextures(1, &sceneColor_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
}

bool SceneRenderer::ScreenHasDepth() {
    // A negative value means not asked yet; the answer is kept for the renderer's life.
    if (screenDepth_ < 0) {
        GLint bound = 0;
        // The query needs the screen bound, so the caller's framebuffer is remembered and bound
        // again afterwards, for reading and drawing alike.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetError();  // a driver that refuses the question: taken as no depth buffer
        screenDepth_ = type == GL_NONE ? 0 : 1;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
    return screenDepth_ == 1;
}

// Collectors run in the order they were added; a null one is ignored.
void SceneRenderer::AddCollector(std::unique_ptr<DrawCollector> collector) {
    if (collector) collectors_.push_back(std::move(collector));
}

void SceneRenderer::Gather(Machine& machine, double realTime) {
    drawList_.Clear();
    frame_.Clear();
    // The collectors go first: they fill drawList_.handled, which tells the scene collector what
    // to leave alone. The other way round such components would be drawn twice.
    for (auto& c : collectors_) c->Collect(machine, realTime, drawList_);
    materials_.Load(machine.content());
    sceneCollector_.Collect(machine, drawList_.handled, materials_, realTime, frame_);
    for (const DrawItem& item : drawList_.items) {
        Solid s;
        s.primitive = item.primitive;
        s.mesh = item.mesh;
        s.model = item.model;
        s.color = item.color;
        s.unlit = item.emissive;
        // A see-through item casts nothing, even when its collector asked for a shadow.
        s.castsShadow = item.castsShadow && !s.transparent();
        s.material = item.material;
        s.rim = item.rim;
        frame_.solids.push_back(std::move(s));
    }
    // The points are moved out, so drawList_.ribbons holds no usable data until the next Clear.
    for (Ribbon& r : drawList_.ribbons) frame_.ribbons.push_back(std::move(r));
    frame_.sprites.insert(frame_.sprites.end(), drawList_.sprites.begin(), drawList_.sprites.end());
    // Assigned rather than appended, since the scene collector adds no lights.
    frame_.lights = drawList_.lights;
    // Has to come last, as it looks through the solids of both sources.
    AddContactShadows();
}

void SceneRenderer::AddContactShadows() {
    const Material* contact = materials_.Find("contact");
    if (!contact) return;
    // The material's first number widens the shadow around the block, its second sets the
    // darkness; with no positive second number 0.5 is used.
    float margin = std::max(contact->params.x, 0.01f);
    float strength = contact->params.y > 0.0f ? contact->params.y : 0.5f;
    // Counted before the loop, so the planes added below are not visited themselves.
    size_t n = frame_.solids.size();
    for (size_t i = 0; i < n; ++i) {
        // Points into the vector that grows at the end of the pass; b must not be used after that
        // push_back.
        const Solid& b = frame_.solids[i];
        if (static_cast<int>(b.material.x + 0.5f) != static_cast<int>(MaterialKind::Block) ||
            b.primitive != PrimitiveKind::Box || b.transparent())
            continue;
        // The second column is the block's own up axis in the world. The test lets it lean by
        // roughly 25 degrees.
        Vec3 up(b.model[1]);
        if (up.y < 0.9f * math::Magnitude(up)) continue;  // tilted: no footprint on the ground
        // The unit box reaches down to y = -0.5, so this is the middle of its underside.
        Vec3 foot(b.model * Vec4(0.0f, -0.5f, 0.0f, 1.0f));
        if (std::abs(foot.y) > 0.35f) continue;  // not standing on the floor
        Vec3 x(b.model[0]), z(b.model[2]);
        float lx = math::Magnitude(x), lz = math::Magnitude(z);
        // Guards the divisions below against a block flattened to nothing.
        if (lx < 1e-4f || lz < 1e-4f) continue;
        Solid s;
        s.primitive = PrimitiveKind::Plane;
        s.model = Mat4(1.0f);
        // Lengthens the axis without turning it: a block 2 wide with a margin of 0.3 gets a plane
        // 2.6 wide.
        s.model[0] = Vec4(x * ((lx + 2.0f * margin) / lx), 0.0f);
        s.model[1] = Vec4(0.0f, 1.0f, 0.0f, 0.0f);
        s.model[2] = Vec4(z * ((lz + 2.0f * margin) / lz), 0.0f);
        // Lifted a little, and never below y = 0, so the plane does not fight the floor for the
        // same depth.
        s.model[3] = Vec4(foot.x, std::max(foot.y, 0.0f) + 0.012f, foot.z, 1.0f);
        // An alpha below 0.999 sorts the plane among the transparent solids, where it is blended
        // over the ground.
        s.color = {0.02f, 0.03f, 0.05f, strength};
        s.unlit = true;
        s.castsShadow = false;
        s.material = contact->packed();
        frame_.solids.push_back(std::move(s));
    }
}

void SceneRenderer::EnsureShadowMap() {
    // Built on the first frame with casters and kept; a size changed later would not reach it.
    if (shadowFbo_) return;
    int size = std::max(options_.shadowMapSize, 16);
    glGenTextures(1, &shadowTexture_);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Beyond the map the border reads as depth 1, the farthest, so what lies outside counts as
    // lit.
    const float white[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
    // The sampler returns the result of comparing depths instead of the depth; the shader needs a
    // shadow sampler for that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    // With depth as its only attachment, the framebuffer is told that there is no colour to write
    // or read.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Makes the off-screen target, or keeps it while the size stays the same. It may leave the screen
// bound, so Render binds its target after this call.
void SceneRenderer::EnsureSceneTarget(int w, int h, bool scaled) {
    GLint filter = scaled ? GL_LINEAR : GL_NEAREST;
    if (sceneFbo_ && sceneW_ == w && sceneH_ == h) {
        // At an unchanged size only the filter can differ, and switching that needs no new
        // storage.
        if (filter != sceneFilter_) {
            glBindTexture(GL_TEXTURE_2D, sceneColor_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            sceneFilter_ = filter;
        }
        return;
    }
    sceneFilter_ = filter;
    // The names are made once; a new size only gives them new storage.
    if (!sceneFbo_) {
        glGenFramebuffers(1, &sceneFbo_);
        glGenTextures(1, &sceneColor_);
        glGenRenderbuffers(1, &sceneDepth_);
    }
    sceneW_ = w;
    sceneH_ = h;
    glBindTexture(GL_TEXTURE_2D, sceneColor_);
    // Unsized, with BGRA texels: the driver then keeps the screen's own byte order, which its
    // fast copy onto the screen needs (a sized GL_RGBA8 is stored as RGBA).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // A copy at the window's size takes texels as they are; a scaled one blends them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    // Depth is a renderbuffer because it is tested while drawing but not sampled later.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              sceneDepth_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

const GpuMeshes::Mesh* SceneRenderer::MeshOf(const Solid& s, Machine& machine, bool coarse) {
    return s.primitive == PrimitiveKind::None ? meshes_->Named(s.mesh, machine.content())
                                              : meshes_->Primitive(s.primitive, coarse);
}

// The radius of a ball around the solid's origin that holds it, or -1 when a named mesh is not
// available.
float SceneRenderer::RadiusOf(const Solid& s, Machine& machine) {
    float local = 0.0f;
    if (s.primitive == PrimitiveKind::None) {
        const GpuMeshes::Mesh* mesh = MeshOf(s, machine);
        if (!mesh) return -1.0f;
        local = mesh->radius;
    } else {
        local = math::Magnitude(PrimitiveExtent(s.primitive));
    }
    // The columns' lengths are the scales along the axes; taking the largest makes a stretched
    // solid's ball too big rather than too small, so culling does not drop it early.
    float scale = std::max({math::Magnitude(Vec3(s.model[0])), math::Magnitude(Vec3(s.model[1])),
                            math::Magnitude(Vec3(s.model[2]))});
    return local * scale;
}

void SceneRenderer::UploadInstances() {
    // One buffer holds both lists, the drawn solids first: with 5 of them, the casters start at
    // instance 5. A solid in both lists is written twice.
    instances_.resize(order_.size() + casters_.size());
    for (size_t i = 0; i < instances_.size(); ++i) {
        const Solid& s = i < order_.size() ? *order_[i] : *casters_[i - order_.size()];
        InstanceData& d = instances_[i];
        std::memcpy(d.model, glm::value_ptr(s.model), sizeof d.model);
        d.color[0] = s.color.r;
        d.color[1] = s.color.g;
        d.color[2] = s.color.b;
        // Clamped, since an alpha outside 0 to 1 would upset the blending.
        d.color[3] = std::clamp(s.color.a, 0.0f, 1.0f);
        d.emission[0] = s.emission.r;
        d.emission[1] = s.emission.g;
        d.emission[2] = s.emission.b;
        // The fourth emission number carries no colour: 1 asks for lighting, 0 leaves it out.
        d.emission[3] = s.unlit ? 0.0f : 1.0f;
        std::memcpy(d.material, glm::value_ptr(s.material), sizeof d.material);
        d.rim[0] = s.rim.r;
        d.rim[1] = s.rim.g;
        d.rim[2] = s.rim.b;
        d.rim[3] = s.rim.a;
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A fresh store each frame: the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(InstanceData)),
                 instances_.data(), GL_STREAM_DRAW);
}

// Draws list[begin, end), one instanced call for each run of neighbours that SameMesh accepts. It
// relies on the sorting to make runs long, and base is where the list starts in the instance
// buffer.
void SceneRenderer::DrawBatches(Machine& machine, const std::vector<const Solid*>& list,
                                size_t base, size_t begin, size_t end) {
    // A negative drawingKind_ marks the shadow pass, where the one shadow program stays in use
    // throughout.
    const bool shadows = drawingKind_ < 0;
    size_t i = begin;
    while (i < end) {
        size_t j = i + 1;
        while (j < end && SameMesh(*list[j], *list[i], shadows)) ++j;
        // A run whose mesh is missing is passed over as a whole.
        if (const GpuMeshes::Mesh* mesh = MeshOf(*list[i], machine, shadows || list[i]->coarse)) {
            // Programs are switched only when the kind changes. No uniforms are set here, so each
            // mesh program must have its values for the frame already.
            if (drawingKind_ >= 0 && KindOf(*list[i]) != drawingKind_) {
                drawingKind_ = KindOf(*list[i]);
                meshPrograms_[static_cast<size_t>(drawingKind_)].Use();
            }
            // The offset makes the GPU read the instances from this run's first solid on.
            meshes_->BindInstances(*mesh, base + i);
            glDrawElementsInstanced(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(j - i));
            ++stats_.drawCalls;
        }
        i = j;
    }
}

// Turns ribbons, sprites and light glows into one triangle list and draws it in a single call, in
// that order and unsorted by depth. It expects blending on and depth writes off, as Render sets
// them, and leaves face culling off.
void SceneRenderer::DrawUnlit(const CameraView& view) {
    unlitVertices_.clear();
    std::vector<Vec3> sides;
    for (const Ribbon& r : frame_.ribbons) {
        size_t n = r.points.size();
        // A single point has no direction to widen across.
        if (n < 2) continue;
        sides.assign(n, Vec3(0.0f));
        for (size_t i = 0; i < n; ++i) {
            // The direction at a point runs from its neighbour before to its neighbour after; at
            // the ends the point itself stands in for the one that does not exist.
            Vec3 tangent =
                math::Normalized(r.points[std::min(i + 1, n - 1)] - r.points[i == 0 ? 0 : i - 1]);
            // Under an orthographic view all sight lines are parallel, so the way to the eye is
            // the same everywhere.
            Vec3 toEye =
                view.orthographic ? -view.forward : math::Normalized(view.position - r.points[i]);
            Vec3 side = math::Normalized(glm::cross(tangent, toEye));
            // A ribbon pointing straight at the eye gives no cross product; the view's right keeps
            // it from collapsing.
            if (math::Magnitude(side) < 0.5f) side = view.right;
            // Half the width goes to each side; a point without a width gets 0.1.
            float w = (i < r.widths.size() ? r.widths[i] : 0.1f) * 0.5f;
            sides[i] = side * w;
        }
        // The halo first (added to what is behind, soft across), then the ribbon over it.
        for (int pass = r.glow > 0.0f ? 0 : 1; pass < 2; ++pass) {
            bool halo = pass == 0;
            // The halo is the same strip made wider: with a glow of 3, a width of 0.1 becomes 0.3.
            float widen = halo ? r.glow : 1.0f;
            for (size_t i = 0; i + 1 < n; ++i) {
                Color a = i < r.colors.size() ? r.colors[i] : Color::White();
                // A ribbon with too few colours goes on in the colour of the piece's start, or in
                // white when that is absent too.
                Color b = i + 1 < r.colors.size() ? r.colors[i + 1] : a;
                if (halo) {
                    a.a *= 0.5f;
                    b.a *= 0.5f;
                }
                float add = halo ? 1.0f : 0.0f, soft = halo ? 1.0f : 0.0f;
                Vec3 a0 = r.points[i] - sides[i] * widen, a1 = r.points[i] + sides[i] * widen;
                Vec3 b0 = r.points[i + 1] - sides[i + 1] * widen,
                     b1 = r.points[i + 1] + sides[i + 1] * widen;
                // Ribbons carry -1 in the first corner number, where sprites have 0 to 1; the
                // second runs from -1 to 1 across the strip.
                PushVertex(unlitVertices_, a0, a, -1, -1, add, soft);
                PushVertex(unlitVertices_, a1, a, -1, 1, add, soft);
                PushVertex(unlitVertices_, b1, b, -1, 1, add, soft);
                PushVertex(unlitVertices_, a0, a, -1, -1, add, soft);
                PushVertex(unlitVertices_, b1, b, -1, 1, add, soft);
                PushVertex(unlitVertices_, b0, b, -1, -1, add, soft);
            }
        }
    }
    for (const Sprite& s : frame_.sprites) {
        // Built from the view's own axes, so the square faces the camera from wherever it is seen.
        Vec3 r = view.right * (s.size * 0.5f), u = view.up * (s.size * 0.5f);
        Vec3 p00 = s.position - r - u, p10 = s.position + r - u, p11 = s.position + r + u,
             p01 = s.position - r + u;
        float add = s.additive, star = s.star;
        PushVertex(unlitVertices_, p00, s.color, 0, 0, add, star);
        PushVertex(unlitVertices_, p10, s.color, 1, 0, add, star);
        PushVertex(unlitVertices_, p11, s.color, 1, 1, add, star);
        PushVertex(unlitVertices_, p00, s.color, 0, 0, add, star);
        PushVertex(unlitVertices_, p11, s.color, 1, 1, add, star);
        PushVertex(unlitVertices_, p01, s.color, 0, 1, add, star);
    }
    // A passing light brightens the ground and what stands on it around it: a soft glow laid
    // on the floor below it, added to the picture.
    for (const PointLight& l : frame_.lights) {
        float r = std::max(l.radius, 0.05f);
        // The glow lies on the floor for a light up to 3 high, and otherwise 3 below the light: a
        // height of 5 puts it at 2.02. The small lift keeps it clear of the surface.
        Vec3 c(l.position.x, std::max(l.position.y - 3.0f, 0.0f) + 0.02f, l.position.z);
        Color tint{l.color.r, l.color.g, l.color.b, std::min(1.0f, 0.6f)};
        // The higher the light, the weaker the glow: at height 2 with radius 3 it keeps 1 - 1.98 /
        // 6, about two thirds.
        float fade = std::clamp(1.0f - (l.position.y - c.y) / (r + 3.0f), 0.0f, 1.0f);
        tint.r *= fade;
        tint.g *= fade;
        tint.b *= fade;
        Vec3 p00 = c + Vec3(-r, 0, -r), p10 = c + Vec3(r, 0, -r), p11 = c + Vec3(r, 0, r),
             p01 = c + Vec3(-r, 0, r);
        PushVertex(unlitVertices_, p00, tint, 0, 0, 1);
        PushVertex(unlitVertices_, p10, tint, 1, 0, 1);
        PushVertex(unlitVertices_, p11, tint, 1, 1, 1);
        PushVertex(unlitVertices_, p00, tint, 0, 0, 1);
        PushVertex(unlitVertices_, p11, tint, 1, 1, 1);
        PushVertex(unlitVertices_, p01, tint, 0, 1, 1);
    }
    // Leaves before any GL call, since there is nothing to upload.
    if (unlitVertices_.empty()) return;
    unlitProgram_.Use();
    glUniformMatrix4fv(unlitProgram_.Uniform("uViewProjection"), 1, GL_FALSE,
                       glm::value_ptr(view.viewProjection()));
    glBindVertexArray(unlitVao_);
    glBindBuffer(GL_ARRAY_BUFFER, unlitBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(unlitVertices_.size() * sizeof(float)),
                 unlitVertices_.data(), GL_STREAM_DRAW);
    // These quads have no fixed winding towards the camera, and ribbons can twist, so both sides
    // are drawn.
    glDisable(GL_CULL_FACE);
    // Premultiplied: one draw both covers (alpha) and adds (light).
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(unlitVertices_.size() / kUnlitFloats));
    ++stats_.drawCalls;
}

void SceneRenderer::DrawVignette(const Vignette& vignette) {
    // Only the ring where it darkens is drawn, multiplying the picture under it.
    float smoothness = std::clamp(vignette.smoothness, 0.01f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The result is the picture times the shader's colour: white leaves a pixel alone, darker
    // values dim it.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    vignetteProgram_.Use();
    glUniform1f(vignetteProgram_.Uniform("uIntensity"), vignette.intensity);
    glUniform1f(vignetteProgram_.Uniform("uSmoothness"), smoothness);
    // No vertex data is bound; the shader has to place its vertices from their number alone.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, shaders::kVignetteVertices);
    ++stats_.drawCalls;
    glDisable(GL_BLEND);
}

void SceneRenderer::Render(Machine& machine, double realTime, int w, int h) {
    // A window with no height would otherwise make the aspect ratio divide by zero.
    w = std::max(w, 1);
    h = std::max(h, 1);
    stats_ = {};
    auto start = std::chrono::steady_clock::now();
    Gather(machine, realTime);

    float aspect = static_cast<float>(w) / static_cast<float>(h);
    Camera* camera = Camera::main(machine);
    CameraView view = camera ? CameraView::Of(*camera, aspect) : CameraView::Default(aspect);
    const Vignette* vignette = camera ? camera->GetComponent<Vignette>() : nullptr;
    // From here on a null vignette stands for both none and a disabled one.
    if (vignette && !vignette->isActiveAndEnabled()) vignette = nullptr;
    LightSetting light = SceneLight(machine);

    // A picture larger than the scene's pixel budget is drawn at the budget into a target of
    // its own and scaled up onto the screen (the UI, drawn after, stays sharp); otherwise it
    // goes straight to the screen.
    int sw = w, sh = h;
    // An option of 0 or more overrides the material file; a budget of 0 means no limit.
    long budget =
        options_.sceneMaxPixels >= 0 ? options_.sceneMaxPixels : materials_.sceneMaxPixels();
    if (budget > 0 && static_cast<long>(w) * h > budget) {
        // The root spreads the cut over both sides: 1920 x 1080 with a budget of 518400 gives 0.5,
        // so 960 x 540. Rounding can end a few pixels over the budget.
        double s = std::sqrt(static_cast<double>(budget) / (static_cast<double>(w) * h));
        sw = std::max(1, static_cast<int>(std::lround(w * s)));
        sh = std::max(1, static_cast<int>(std::lround(h * s)));
    }

    SkipGroundCasters(frame_.solids);
    // What throws shadows and what receives them; ground dug below the floor (pits) does
    // neither where it matters, and would only stretch the shadow map over the depths.
    Bounds bounds;
    for (const Solid& s : frame_.solids) {
        Bounds b = SolidBox(s);
        if (b.empty()) continue;
        // A solid that casts nothing counts only down to y = -0.5, though not above its own top:
        // one from -8 to 0 adds -0.5 to 0, one from -8 to -6 only its top at -6.
        if (!s.castsShadow) b.min.y = std::min(std::max(b.min.y, -0.5f), b.max.y);
        bounds.Add(b.min);
        bounds.Add(b.max);
    }
    Mat4 lightViewProjection =
        FitShadow(view, light.direction, bounds, std::max(options_.shadowMapSize, 16));
    auto viewPlanes = Planes(view.viewProjection());
    auto lightPlanes = Planes(lightViewProjection);
    // Pixels of the 3D picture per world unit at a distance of one (perspective) or anywhere
    // (orthographic).
    const float pixelsPerUnit = 0.5f * view.projection[1][1] * static_cast<float>(sh);
    const float coarseBelow = materials_.coarsePixels();

    // Opaque ones in the view grouped by mesh, then the transparent ones from the farthest to
    // the nearest; the casters in the light's view grouped by mesh.
    order_.clear();
    casters_.clear();
    std::vector<std::pair<float, const Solid*>> transparent;
    // The lists keep pointers into frame_.solids; adding a solid from here until the last draw
    // would leave them dangling.
    for (Solid& s : frame_.solids) {
        if (s.transparent() && s.color.a <= 0.0f) continue;
        // Primitives by their box, named meshes by the ball around their vertices.
        Vec3 centre(s.model[3]);
        bool seen = false, casts = false;
        bool wantsShadow = options_.shadows && s.castsShadow && !s.transparent();
        if (s.primitive == PrimitiveKind::None) {
            float radius = RadiusOf(s, machine);
            if (radius < 0.0f) continue;  // a mesh that cannot be drawn
            seen = Inside(viewPlanes, centre, radius);
            casts = wantsShadow && Inside(lightPlanes, centre, radius);
        } else {
            Bounds box = SolidBox(s);
            seen = Inside(viewPlanes, box);
            // Tested apart from the view, because a solid off the screen can still throw its
            // shadow into the picture.
            casts = wantsShadow && Inside(lightPlanes, box);
            if (seen && Round(s.primitive)) {
                // Its size on the screen: the box's half diagonal over its distance.
                float radius = 0.5f * math::Magnitude(box.max - box.min);
                // Kept at the near plane or beyond, so a solid around or behind the camera does
                // not divide by zero or a negative depth.
                float depth =
                    view.orthographic
                        ? 1.0f
                        : std::max(glm::dot(centre - view.position, view.forward), view.nearPlane);
                // A radius of 0.5 at distance 30 and 540 pixels per unit comes to 9 pixels. A
                // threshold of 0 is never undercut, which turns the coarse cut off.
                s.coarse = radius * pixelsPerUnit / depth < coarseBelow;
                stats_.coarse += s.coarse;
            }
        }
        if (casts) casters_.push_back(&s);
        if (!seen) {
            // Only what neither shows nor casts counts as culled.
            stats_.culled += !casts;
            continue;
        }
        // Transparent solids are kept with their distance along the view direction, which the sort
        // below uses.
        if (s.transparent())
            transparent.push_back({glm::dot(centre - view.position, view.forward), &s});
        else
            order_.push_back(&s);
    }
    // Marks where the opaque solids end in order_; it has to be taken before the transparent ones
    // are appended.
    opaqueCount_ = order_.size();
    auto byMesh = [](const Solid* a, const Solid* b) { return MeshBefore(*a, *b); };
    // Stable, so equal solids keep the order in which they were gathered and do not swap places
    // between frames.
    std::stable_sort(order_.begin(), order_.end(), byMesh);
    std::stable_sort(casters_.begin(), casters_.end(), byMesh);
    // Blending needs the farthest first: each nearer surface then mixes with what already lies
    // behind it.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [depth, s] : transparent) order_.push_back(s);
    stats_.items = static_cast<int>(order_.size());
    stats_.transparent = static_cast<int>(transparent.size());
    stats_.ribbons = static_cast<int>(frame_.ribbons.size());
    stats_.sprites = static_cast<int>(frame_.sprites.size());
    stats_.shadowCasters = static_cast<int>(casters_.size());
    stats_.lights = static_cast<int>(frame_.lights.size());
    stats_.collectMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    // Both lists are final now; a later reordering would no longer match the instances in the
    // buffer.
    UploadInstances();
    // The state is set in full, whatever was drawn before. glClear obeys the scissor and the write
    // masks, so these must be right before the first clear.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    bool shadows = options_.shadows && !casters_.empty();
    if (shadows) {
        EnsureShadowMap();
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, options_.shadowMapSize, options_.shadowMapSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Both sides go into the shadow map, so a flat shape casts whichever way it faces.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth away from the light, so that a lit surface does not shadow
        // itself in stripes.
        glPolygonOffset(1.5f, 3.0f);
        shadowProgram_.Use();
        // Tells DrawBatches that this is the shadow pass; it must be set before the call.
        drawingKind_ = -1;
        glUniformMatrix4fv(shadowProgram_.Uniform("uLightViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(lightViewProjection));
        // The casters lie behind the drawn solids in the buffer, hence the base of order_.size().
        DrawBatches(machine, casters_, order_.size(), 0, casters_.size());
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    stats_.vignette = vignette != nullptr;
    stats_.sceneWidth = sw;
    stats_.sceneHeight = sh;
    // A screen without a depth buffer always gets the picture drawn apart and copied over.
    bool offscreen = sw != w || sh != h || !ScreenHasDepth();
    // The last argument asks for blended texels only when the sizes differ; a copy made for lack
    // of a depth buffer stays exact.
    if (offscreen) EnsureSceneTarget(sw, sh, sw != w || sh != h);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? sceneFbo_ : 0);
    glViewport(0, 0, sw, sh);
    const Color background =
        camera ? camera->backgroundColor : Color{kBackground.r, kBackground.g, kBackground.b, 1};
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Each program gets its uniforms for the frame, since they belong to the program and
    // DrawBatches only switches between them.
    for (const ShaderProgram& p : meshPrograms_) {
        p.Use();
        glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(view.viewProjection()));
        glUniformMatrix4fv(p.Uniform("uLightViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(lightViewProjection));
        glUniform1i(p.Uniform("uShadows"), shadows ? 1 : 0);
        float texel = 1.0f / static_cast<float>(std::max(options_.shadowMapSize, 16));
        glUniform2f(p.Uniform("uShadowTexel"), texel, texel);
        // The light's direction is the way it shines; shading needs the way back to it.
        Vec3 toLight = -light.direction;
        glUniform3f(p.Uniform("uToLight"), toLight.x, toLight.y, toLight.z);
        glUniform3f(p.Uniform("uLightColor"), light.color.r, light.color.g, light.color.b);
        glUniform3f(p.Uniform("uAmbient"), light.ambient.r, light.ambient.g, light.ambient.b);
        glUniform1f(p.Uniform("uShadowStrength"), light.shadowStrength);
        glUniform3f(p.Uniform("uEye"), view.position.x, view.position.y, view.position.z);
        glUniform3f(p.Uniform("uEyeForward"), view.forward.x, view.forward.y, view.forward.z);
        glUniform1i(p.Uniform("uOrthographic"), view.orthographic ? 1 : 0);
        glUniform1f(p.Uniform("uVoidDepth"), materials_.voidDepth());
        // Wrapped while still a double: a float of a large clock value would lose the small steps
        // that motion needs. The shader's time jumps back to 0 each 1000 s.
        glUniform1f(p.Uniform("uTime"), static_cast<float>(std::fmod(realTime, 1000.0)));
    }
    // The number and the program in use are set together, as DrawBatches switches only when a
    // solid's kind differs from this number.
    drawingKind_ = 0;
    meshPrograms_[0].Use();
    // Unit 0 is made active again afterwards, and the final copy binds its texture there.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, noiseTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowTexture_ : 0);

    // A mesh's triangles are wound so that cross(b - a, c - a) points outwards; through the
    // view's mirrored z such a face turns clockwise on the screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    DrawBatches(machine, order_, 0, 0, opaqueCount_);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still hidden by opaque ones but write no depth, so they do not cut
    // each other off.
    glDepthMask(GL_FALSE);
    // Front faces only, even seen through: a flat one's underside would flicker against the
    // floor it lies on.
    DrawBatches(machine, order_, 0, opaqueCount_, order_.size());
    DrawUnlit(view);
    // Depth writes are turned on again, since a later glClear of the depth buffer would have no
    // effect without them.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);

    // Drawn before the copy, so it darkens the 3D picture only and is scaled along with it.
    if (vignette && vignette->intensity > 0.0f) DrawVignette(*vignette);
    if (offscreen) {
        // A textured rectangle (two triangles, which the software rasteriser fills faster than
        // one triangle over the screen) rather than glBlitFramebuffer: its blit goes a longer
        // way for a scaled copy.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        upscaleProgram_.Use();
        // Unit 0 is active here, the one uScene was given in Init.
        glBindTexture(GL_TEXTURE_2D, sceneColor_);
        glBindVertexArray(emptyVao_);
        // Six vertices without a buffer, placed by the vertex shader.
        glDrawArrays(GL_TRIANGLES, 0, 6);
        ++stats_.drawCalls;
    }
    // Leaves nothing of the renderer bound for whatever draws next on the same context.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace quillet::render
