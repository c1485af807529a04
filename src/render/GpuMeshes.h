#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "render/Gl.h"
#include "render/PrimitiveMeshes.h"

namespace quillet {
class ContentLoader;
}

namespace quillet::render {

/// Per-instance data of the solids' pass, as the mesh shader reads it.
struct InstanceData {
    float model[16];
    float color[4];
    float emission[4];  // rgb added to the lit colour; w: 1 lit, 0 unlit
    float material[4];  // MaterialKind and its numbers
    float rim[4];       // rim light colour and strength
};

/// The meshes on the GPU: the primitives, and named meshes from content/meshes/<name>.json,
/// loaded on first use. Every mesh reads its per-instance data from one shared buffer.
class GpuMeshes {
public:
    struct Mesh {
        GLuint vao = 0;
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei indexCount = 0;
        /// The farthest vertex from the mesh's origin.
        float radius = 0.0f;
    };

    explicit GpuMeshes(GLuint instanceBuffer);
    ~GpuMeshes();
    GpuMeshes(const GpuMeshes&) = delete;
    GpuMeshes& operator=(const GpuMeshes&) = delete;

    /// `coarse`: the primitive cut into fewer faces.
    const Mesh* Primitive(PrimitiveKind kind, bool coarse = false);
    /// Null (said once on stderr) when the content has no usable mesh of that name.
    const Mesh* Named(const std::string& name, const ContentLoader& content);
    /// Points the mesh's instance attributes at `first` in the shared buffer.
    void BindInstances(const Mesh& mesh, size_t first) const;

private:
    std::unique_ptr<Mesh> Upload(const MeshData& data);

    GLuint instanceBuffer_;
    std::map<std::pair<PrimitiveKind, bool>, std::unique_ptr<Mesh>> primitives_;
    std::unordered_map<std::string, std::unique_ptr<Mesh>> named_;  // null: unusable
};

}  // namespace quillet::render
