#pragma once
// A linked shader program built from shader files below $QUARN_SOURCE_PATH/shaders/.
#include <memory>
#include <string>

#include "engine/GLObject.h"

class Program : public GLObject<Program> {
public:
    template <GLenum type>
    class Shader : public GLObject<Shader<type>> {
    public:
        // Creates, loads and compiles the shader; the file name is relative to the shader folder.
        explicit Shader(const std::string& fileName);
        static GLuint createName() { return glCreateShader(type); }
        static void deleteName(GLuint name) { glDeleteShader(name); }
    };

    // An empty geometry file name builds a two-stage program.
    Program(const std::string& vertexFile, const std::string& fragmentFile, const std::string& geometryFile = "");

    static GLuint createName() { return glCreateProgram(); }
    static void deleteName(GLuint name) { glDeleteProgram(name); }

    Shader<GL_VERTEX_SHADER> vertexShader;
    Shader<GL_FRAGMENT_SHADER> fragmentShader;
    std::unique_ptr<Shader<GL_GEOMETRY_SHADER>> geometryShader;
};

// $QUARN_SOURCE_PATH + "/shaders/" + fileName; std::logic_error naming the variable when it is unset.
std::string shaderFilePath(const std::string& fileName);

// One of the engine's once-per-process programs: built on first use, and built again when a new
// gl context replaced the one it was built in. Never released, so no GL call happens at exit.
class ProcessProgram {
public:
    ProcessProgram(std::string vertexFile, std::string fragmentFile);
    // The program for the recorded context; throws what building it throws (tried again next time).
    Program& get();

private:
    std::string vertexFile;
    std::string fragmentFile;
    std::unique_ptr<Program> program;
};
