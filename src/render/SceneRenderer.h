#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/CameraView.h"
#include "render/DrawList.h"
#include "render/Gl.h"
#include "render/GpuMeshes.h"
#include "render/SceneCollector.h"
#include "render/SceneFrame.h"
#include "render/ShaderProgram.h"

namespace quillet {
class Machine;
class Vignette;
}  // namespace quillet

namespace quillet::render {

/// What the last frame drew.
struct RenderStats {
    int drawCalls = 0;
    /// Solids drawn (opaque and transparent), of them transparent, and shadow casters.
    int items = 0;
    int transparent = 0;
    int shadowCasters = 0;
    int ribbons = 0;
    int sprites = 0;
    /// Solids left out because they lie outside the view (and, for shadows, the light's).
    int culled = 0;
    int lights = 0;
    /// Round solids drawn with fewer faces, as they cover few pixels.
    int coarse = 0;
    bool vignette = false;
    /// The pixels the 3D picture was drawn at before it went on the screen.
    int sceneWidth = 0;
    int sceneHeight = 0;
    /// Milliseconds spent gathering the frame on the CPU.
    double collectMs = 0.0;
};

struct SceneRendererOptions {
    /// Texels across the shadow map; it spans the camera's view of the arena, so 1024 gives a
    /// few centimetres per texel.
    int shadowMapSize = 1024;
    bool shadows = true;
    /// The most pixels the 3D picture is drawn at; a larger window gets it scaled up, its UI
    /// drawn at full size (0: always at the window's size; -1: as content/render/materials.json
    /// says).
    long sceneMaxPixels = -1;
};

/// Draws the loaded scenes of a machine from its main camera into the current GL context:
/// solids lit by the scene's directional light (or one from above at an angle) with soft
/// shadows, transparent ones back to front after the opaque, lines, trails and particles as
/// camera-facing ribbons and sprites, what the collectors add, and the camera's vignette. It
/// reads the machine and never changes it.
class SceneRenderer {
public:
    /// Needs a current OpenGL 3.3 core context; null with the reason when its shaders or
    /// buffers cannot be made.
    static std::unique_ptr<SceneRenderer> Create(std::string* error,
                                                 SceneRendererOptions options = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Collectors run in the order added, before the scene's own components are gathered.
    void AddCollector(std::unique_ptr<DrawCollector> collector);
    /// One frame into the default framebuffer of `w` × `h` pixels; `realTime` is the window's
    /// clock in seconds.
    void Render(Machine& machine, double realTime, int w, int h);
    RenderStats stats() const { return stats_; }
    /// The frame last drawn, for tests and tools.
    const SceneFrame& lastFrame() const { return frame_; }

private:
    explicit SceneRenderer(SceneRendererOptions options);
    bool Init(std::string* error);
    void Gather(Machine& machine, double realTime);
    void EnsureShadowMap();
    /// The scene target of `w` × `h`, filtered for a copy onto the screen that is `scaled` or
    /// not.
    void EnsureSceneTarget(int w, int h, bool scaled);
    /// Whether the default framebuffer has a depth buffer to draw the 3D picture into.
    bool ScreenHasDepth();
    const GpuMeshes::Mesh* MeshOf(const Solid& s, Machine& machine, bool coarse = false);
    float RadiusOf(const Solid& s, Machine& machine);
    void AddContactShadows();
    void UploadInstances();
    /// Draws `list[begin, end)`, whose instances start at `base` in the buffer.
    void DrawBatches(Machine& machine, const std::vector<const Solid*>& list, size_t base,
                     size_t begin, size_t end);
    void DrawUnlit(const CameraView& view);
    /// Darkens the corners of the picture being drawn.
    void DrawVignette(const Vignette& vignette);

    SceneRendererOptions options_;
    std::vector<std::unique_ptr<DrawCollector>> collectors_;
    SceneCollector sceneCollector_;
    DrawList drawList_;
    SceneFrame frame_;
    MaterialTable materials_;
    std::vector<const Solid*> order_;    // opaque by mesh, then transparent back to front
    std::vector<const Solid*> casters_;  // shadow casters by mesh
    size_t opaqueCount_ = 0;
    std::vector<InstanceData> instances_;
    std::vector<float> unlitVertices_;
    RenderStats stats_;

    /// One per MaterialKind, and the last for figures with a rim light.
    static constexpr int kMeshPrograms = 11;
    std::array<ShaderProgram, kMeshPrograms> meshPrograms_;
    ShaderProgram shadowProgram_, unlitProgram_, vignetteProgram_, upscaleProgram_;
    GLuint instanceBuffer_ = 0;
    std::unique_ptr<GpuMeshes> meshes_;
    GLuint unlitVao_ = 0, unlitBuffer_ = 0;
    GLuint emptyVao_ = 0;
    GLuint noiseTexture_ = 0;
    int drawingKind_ = -1;  // the mesh program in use while drawing the picture; -1 for shadows
    GLuint shadowFbo_ = 0, shadowTexture_ = 0;
    GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    int sceneW_ = 0, sceneH_ = 0;
    GLint sceneFilter_ = 0;
    int screenDepth_ = -1;  // unknown until first asked
};

}  // namespace quillet::render
