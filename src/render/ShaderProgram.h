#pragma once

#include <string>

#include "render/Gl.h"

namespace quillet::render {

/// A linked GLSL program; owns its GL name.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    /// False with the compiler's or linker's log in `error`.
    bool Build(const char* vertexSource, const char* fragmentSource, std::string* error);
    GLuint id() const { return program_; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
    void Use() const { glUseProgram(program_); }

private:
    GLuint program_ = 0;
};

}  // namespace quillet::render
