/*
 * Compiles a vertex and a fragment shader, links them and keeps the program's GL name. Failures
 * travel as a zero name from Compile or false from Build, with GL's log as text. All of it needs a
 * current GL context, the destructor included.
 */
#include "render/ShaderProgram.h"

#include <algorithm>
#include <vector>

namespace quillet::render {

namespace {

GLuint Compile(GLenum kind, const char* source, std::string* error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The length counts the terminator and is 0 without a log; one zeroed byte at least keeps
        // log.data() a valid string.
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        if (error)
            *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                     " shader: " + log.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    if (program_) glDeleteProgram(program_);
}

bool ShaderProgram::Build(const char* vertexSource, const char* fragmentSource,
                          std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
        glGetProgramInfoLog(p, length, nullptr, log.data());
        if (error) *error = std::string("shader link: ") + log.data();
        glDeleteProgram(p);
        return false;
    }
    // The old program is replaced only after a successful link, so a failed rebuild leaves it
    // usable. Uniform locations fetched earlier do not carry over to the new one.
    if (program_) glDeleteProgram(program_);
    program_ = p;
    return true;
}

}  // namespace quillet::render
