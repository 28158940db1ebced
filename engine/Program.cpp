/*
 * Compiles shader files into GL shader objects and links them into programs, throwing
 * std::runtime_error with GL's info log when either step fails. Each shader is compiled by its
 * constructor, with glslVersionHeader placed before the file's text. Program's vertex and fragment
 * members are built before its constructor body runs, which then attaches them, adds an optional
 * geometry shader and links. ProcessProgram keeps one built Program and rebuilds it when the
 * current context changed.
 */
#include "engine/Program.h"

#include <cstdlib>
#include <stdexcept>

#include "core/globals.h"
#include "engine/ut.h"

namespace {

// The info log of a shader or a program, read with the matching pair of GL calls.
std::string infoLog(GLuint object, void (*getLength)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    // GL_INFO_LOG_LENGTH counts the terminating null and `written` does not, so the resize trims
    // it; a length of 0 skips getLog and returns an empty string.
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) getLog(object, length, &written, log.data());
    log.resize(static_cast<size_t>(written));
    return log;
}

std::string shaderInfoLog(GLuint shader) { return infoLog(shader, glGetShaderiv, glGetShaderInfoLog); }

std::string programInfoLog(GLuint program) { return infoLog(program, glGetProgramiv, glGetProgramInfoLog); }

} // namespace

std::string shaderFilePath(const std::string& fileName) {
    return resourceRoot() + "/shaders/" + fileName;
}

template <GLenum type>
Program::Shader<type>::Shader(const std::string& fileName) {
    const std::string source = ut::readFile(shaderFilePath(fileName));
    // The version header is passed as the first of two null-terminated sources, because a GLSL
    // #version line must come before any other text.
    const char* sources[2] = {glslVersionHeader.c_str(), source.c_str()};
    glShaderSource(this->id, 2, sources, nullptr);
    glCompileShader(this->id);
    GLint status = GL_FALSE;
    glGetShaderiv(this->id, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
        throw std::runtime_error(fileName + ": Error in shader compilation: " + shaderInfoLog(this->id));
}

// The constructor is defined only in this file, so only these three shader types can be
// constructed.
template class Program::Shader<GL_VERTEX_SHADER>;
template class Program::Shader<GL_FRAGMENT_SHADER>;
template class Program::Shader<GL_GEOMETRY_SHADER>;

Program::Program(const std::string& vertexFile, const std::string& fragmentFile, const std::string& geometryFile)
    : vertexShader(vertexFile), fragmentShader(fragmentFile) {
    glAttachShader(id, vertexShader.id);
    glAttachShader(id, fragmentShader.id);
    if (!geometryFile.empty()) {
        geometryShader = std::make_unique<Shader<GL_GEOMETRY_SHADER>>(geometryFile);
        glAttachShader(id, geometryShader->id);
    }
    glLinkProgram(id);
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    // The error names every file, for example "(a.vert,b.frag,c.geom): Error in shader linking: ".
    if (status != GL_TRUE) {
        std::string names = "(" + vertexFile + "," + fragmentFile;
        if (!geometryFile.empty()) names += "," + geometryFile;
        throw std::runtime_error(names + "): Error in shader linking: " + programInfoLog(id));
    }
}

ProcessProgram::ProcessProgram(std::string vertexFile, std::string fragmentFile)
    : vertexFile(std::move(vertexFile)), fragmentFile(std::move(fragmentFile)) {}

Program& ProcessProgram::get() {
    if (program && !program->belongsToCurrentContext()) program.reset();  // its names went with the old context
    // When building throws, `program` stays null, so the next call tries again.
    if (!program) program = std::make_unique<Program>(vertexFile, fragmentFile);
    return *program;
}
