// The resting GL state every pass starts from and returns to, the small
// setters through which passes change state, and a check that names the
// first state a pass left behind.
#pragma once

#include <GL/gl.h>

struct cScene;

// The resting state:
//   blending off, function GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA;
//   depth test on with GL_LEQUAL, depth writes on;
//   back faces culled, front faces GL_CW, front polygons filled;
//   alpha test, lighting, fog and stencil test off; flat shading; colour
//   material on; all colour channels written;
//   texture unit 0 active (also for client arrays), 2D texturing on, cube
//   maps and coordinate generation off, environment GL_MODULATE; every
//   other unit with texturing off and GL_MODULATE;
//   no ARB program; the scene's GLSL program (cScene::glslProgram, none
//   unless one was chosen) current; modelview the current matrix, every matrix
//   stack at depth 1; pack and unpack alignment 4, pixel-transfer scales 1;
//   multisampling on exactly when the scene uses it (set with the
//   extensions).
// What is left to whoever draws: the current colour and material, the
// bound textures, the alpha threshold, fog and light parameters, client
// array pointers and the vertex, normal and texture-coordinate arrays.

// Start-up: the resting state plus the settings made once (clear values,
// hints, normal rescaling, line width).
void SetRestingGLState();
// End of a pass: the resting state of unit 0 and the pipeline. Units
// above 0 are put back by whoever used them.
void RestoreRestingGLState();
// 1 when GL holds the resting state; otherwise 0 with the first state that
// differs written to what (e.g. "GL_BLEND is on"). what may be null.
int CheckRestingGLState(char* what, int size);

void SetBlend(int on);
void SetBlendFunction(GLenum source, GLenum destination);
void SetDepthTest(int on);
void SetDepthWrites(int on);
void SetCulling(int on);
void SetFrontFace(GLenum winding);
// Culling on for back faces with the given front-face winding, front
// polygons filled.
void CullBackFaces(GLenum frontFace);
void SetAlphaTest(int on);
// Fragments pass when their alpha is at least threshold.
void SetAlphaThreshold(float threshold);
void SetLighting(int on);
void SetFog(int on);
void SetSmoothShading(int smooth);
void SetColorMaterial(int on);
void SetStencilTest(int on);

// target GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB.
void SetArbProgram(GLenum target, int on);
// 0 for none; nothing when the driver has no GLSL programs.
void UseGlslProgram(GLuint program);
// Makes program (0: none) current and keeps it as the scene's: it stays
// current, as part of the resting state, until the next call.
void UseSceneGlslProgram(cScene* scene, GLuint program);

// Texture unit for texturing and for client arrays; nothing without
// multitexturing (unit 0 is then the only one).
void SetActiveTextureUnit(int unit);
// Texturing switches and environment of the active unit.
void SetTexturing2D(int on);
void SetTexturingCubeMap(int on);
void SetTextureEnv(GLint mode);
void BindTexture2D(GLuint name);
void BindTextureCubeMap(GLuint name);

// Identity projection and modelview, both pushed, for drawing in screen
// space (-1..1); the pop leaves the modelview matrix current.
void PushScreenMatrices();
void PopScreenMatrices();
