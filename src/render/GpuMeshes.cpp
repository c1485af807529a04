/*
 * Uploads meshes to OpenGL on first request and keeps them until the object is destroyed.
 * Primitive and Named look in their caches and call Upload on a miss; Upload makes a vertex array
 * that joins the mesh's own buffers with the shared instance buffer. Before a draw, BindInstances
 * moves the instance attributes to the wanted part of that buffer. GL calls run in Upload,
 * BindInstances and the destructor, so the context must be current there.
 */
#include "render/GpuMeshes.h"

#include <algorithm>
#include <cstddef>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/ContentLoader.h"

namespace quillet::render {

namespace {

// Attribute locations shared with the mesh shaders.
constexpr GLuint kPosition = 0, kNormal = 1, kModel = 2, kColor = 6, kEmission = 7, kMaterial = 8,
                 kRim = 9;

}  // namespace

// The buffer is borrowed: it must exist before the first upload, and the destructor leaves it
// alone.
GpuMeshes::GpuMeshes(GLuint instanceBuffer) : instanceBuffer_(instanceBuffer) {}

GpuMeshes::~GpuMeshes() {
    auto release = [](Mesh* m) {
        // Named keeps null entries for meshes it could not load.
        if (!m) return;
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vertices);
        glDeleteBuffers(1, &m->indices);
    };
    for (auto& [k, m] : primitives_) release(m.get());
    for (auto& [k, m] : named_) release(m.get());
}

std::unique_ptr<GpuMeshes::Mesh> GpuMeshes::Upload(const MeshData& data) {
    auto m = std::make_unique<Mesh>();
    glGenVertexArrays(1, &m->vao);
    // From here to the unbinding at the end, the vertex array records the attribute setup and the
    // index buffer, so it must stay bound throughout.
    glBindVertexArray(m->vao);
    glGenBuffers(1, &m->vertices);
    glBindBuffer(GL_ARRAY_BUFFER, m->vertices);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glGenBuffers(1, &m->indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->indices);
    // Indices are 4 bytes each, so draws must use GL_UNSIGNED_INT.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * 4),
                 data.indices.data(), GL_STATIC_DRAW);
    m->indexCount = static_cast<GLsizei>(data.indices.size());
    for (const MeshVertex& v : data.vertices)
        m->radius = std::max(m->radius, glm::length(v.position));
    // An attribute pointer remembers the array buffer bound when it is set, so the vertex
    // attributes above keep the mesh's own buffer after this switch.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A matrix attribute takes one location per column, here 2 to 5. Divisor 1 advances the data
    // once per instance instead of once per vertex.
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(kModel + i);
        glVertexAttribDivisor(kModel + i, 1);
    }
    glEnableVertexAttribArray(kColor);
    glVertexAttribDivisor(kColor, 1);
    glEnableVertexAttribArray(kEmission);
    glVertexAttribDivisor(kEmission, 1);
    glEnableVertexAttribArray(kMaterial);
    glVertexAttribDivisor(kMaterial, 1);
    glEnableVertexAttribArray(kRim);
    glVertexAttribDivisor(kRim, 1);
    BindInstances(*m, 0);
    glBindVertexArray(0);
    return m;
}

void GpuMeshes::BindInstances(const Mesh& mesh, size_t first) const {
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The offset of the first instance goes into the pointers themselves. InstanceData is 32
    // floats or 128 bytes, so first 10 gives base 1280, with the colour at 1280 + 64 = 1344. The
    // vertex array stays bound afterwards, ready for the draw.
    size_t base = first * sizeof(InstanceData);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(kModel + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              at(offsetof(InstanceData, model) + i * 16));
    glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          at(offsetof(InstanceData, color)));
    glVertexAttribPointer(kEmission, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          at(offsetof(InstanceData, emission)));
    glVertexAttribPointer(kMaterial, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          at(offsetof(InstanceData, material)));
    glVertexAttribPointer(kRim, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          at(offsetof(InstanceData, rim)));
}

const GpuMeshes::Mesh* GpuMeshes::Primitive(PrimitiveKind kind, bool coarse) {
    if (kind == PrimitiveKind::None) return nullptr;
    // The coarse and full forms of a kind are separate entries, each uploaded when first asked
    // for.
    auto& slot = primitives_[{kind, coarse}];
    if (!slot) slot = Upload(BuildPrimitive(kind, coarse));
    return slot.get();
}

const GpuMeshes::Mesh* GpuMeshes::Named(const std::string& name, const ContentLoader& content) {
    if (auto it = named_.find(name); it != named_.end()) return it->second.get();
    // The null entry is stored before loading, so a failed mesh is found by the lookup above next
    // time and neither read nor reported again.
    auto& slot = named_[name];
    std::string error;
    auto path = content.FindFile("meshes/" + name + ".json");
    if (!path) {
        error = "no file meshes/" + name + ".json";
    } else {
        std::ifstream in(*path);
        // With exceptions turned off, bad input gives a discarded value, which is tested below.
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        MeshData data;
        if (j.is_discarded())
            error = path->string() + ": not JSON";
        else if (!ParseMesh(j, data, &error))
            error = path->string() + ": " + error;
        else
            slot = Upload(data);
    }
    if (!slot) fmt::print(stderr, "renderer: mesh \"{}\" is not drawn: {}\n", name, error);
    return slot.get();
}

}  // namespace quillet::render
