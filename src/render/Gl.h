#pragma once

// OpenGL 3.3 entry points straight from Mesa (the build defines GL_GLEXT_PROTOTYPES).
#include <GL/gl.h>
#include <GL/glext.h>
