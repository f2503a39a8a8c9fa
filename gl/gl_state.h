// The resting GL state every pass starts from and returns to, the small
// setters through which passes change state, and a check that names the
// first state a pass left behind.
#pragma once

#include <GL/gl.h>

struct cScene;

// The resting state:
//   blending off, function GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA;
//   depth test on with GL_LEQUAL, depth writes on;
//   back faces culled, front faces GL_CW, polygons filled;
//   alpha test, lighting, fog and stencil test off; stencil function
//   GL_ALWAYS with reference 0 and every bit, operations GL_KEEP; flat
//   shading; colour material on; all colour channels written;
//   texture unit 0 active (also for client arrays), 2D texturing on, cube
//   maps and coordinate generation off, environment GL_MODULATE; every
//   other unit with texturing off and GL_MODULATE; on every unit the
//   combiner at GL's defaults (GL_MODULATE of the texture and the previous
//   unit, scale 1, constant colour 0);
//   every client array off (vertex, normal, colour, secondary colour, and
//   texture coordinates on every unit);
//   no ARB program; the scene's GLSL program (cScene::glslProgram, none
//   unless one was chosen) current; modelview the current matrix, every matrix
//   stack at depth 1; pack and unpack alignment 4, pixel-transfer scales 1;
//   multisampling on exactly when the scene uses it (set with the
//   extensions).
// What is left to whoever draws: the current colour and material, the
// bound textures, the alpha threshold, fog and light parameters, the
// lights' own switches, coordinate-generation modes and client array
// pointers.

// Start-up: the resting state plus the settings made once (clear values,
// hints, normal rescaling, line width).
void SetRestingGLState();
// End of a pass: the resting state of unit 0 and the pipeline. Units
// above 0 are put back by whoever used them.
void RestoreRestingGLState();
// 1 when GL holds the resting state; otherwise 0 with the first state that
// differs written to what (e.g. "GL_BLEND is on"). what may be null.
int CheckRestingGLState(char* what, int size);

// Every setter below calls GL each time; each one whose value differs from
// the one it sent last counts as a state change (gl/gl_draw.h).

void SetBlend(int on);
void SetBlendFunction(GLenum source, GLenum destination);
void SetDepthTest(int on);
void SetDepthFunction(GLenum function);
void SetDepthWrites(int on);
// All four colour channels written, or none.
void SetColorWrites(int on);
void SetCulling(int on);
void SetFrontFace(GLenum winding);
// Culling on for back faces with the given front-face winding, front
// polygons filled.
void CullBackFaces(GLenum frontFace);
// Back polygons filled as well as front ones.
void FillBothSides();
void SetAlphaTest(int on);
// Fragments pass when their alpha is at least threshold.
void SetAlphaThreshold(float threshold);
void SetLighting(int on);
// One of the fixed-function lights (GL_LIGHT0 ...) on or off.
void SetLightSwitch(GLenum light, int on);
void SetFog(int on);
void SetSmoothShading(int smooth);
void SetColorMaterial(int on);
void SetStencilTest(int on);
// Off at rest; a pass that draws into part of a target switches it on
// around its own drawing only.
void SetScissorTest(int on);
void SetStencilFunction(GLenum function, GLint reference, GLuint mask);
// What happens to the stencil when the stencil test fails, when the depth
// test fails, and when both pass.
void SetStencilOperation(GLenum stencilFails, GLenum depthFails, GLenum bothPass);
// Nothing unless the scene uses multisampling and the driver offers it.
void SetMultisampling(const cScene* scene, int on);

// What GL holds now, read back for a pass inside an object's draw that must
// hand back the switches it found (the object's, not the resting ones).
int LightingIsOn();
GLenum CurrentDepthFunction();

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
// Coordinate generation of the active unit: the first coordinates (0 to
// 3: s, then t, then r) generated with mode, the others not generated.
// SetTexCoordGeneration(0, 0) switches it all off.
void SetTexCoordGeneration(GLint mode, int coordinates);
// The active unit's combiner: colour = function(source0, source1), both
// sources' colours as they are, times scale (1, 2 or 4). The alpha part is
// left at GL's defaults.
void SetCombiner(GLint function, GLint source0, GLint source1, float scale);
// The constant colour a GL_CONSTANT source reads.
void SetCombinerConstant(const float color[4]);
// The active unit's combiner back to GL's defaults, then GL_MODULATE.
void ResetCombiner();

// Client arrays, each on or off. SetClientArrays switches the vertex,
// normal, colour and (active unit's) texture-coordinate arrays at once:
// those named in arrays on, the others off.
constexpr unsigned CLIENT_VERTICES = 1;
constexpr unsigned CLIENT_NORMALS = 2;
constexpr unsigned CLIENT_TEX_COORDS = 4;
constexpr unsigned CLIENT_COLORS = 8;
// The arrays an object's surfaces are drawn from.
constexpr unsigned SURFACE_ARRAYS = CLIENT_VERTICES | CLIENT_NORMALS | CLIENT_TEX_COORDS;
void SetClientArray(GLenum array, int on);
void SetClientArrays(unsigned arrays);

// Red, green and blue pixel-transfer scales, for uploads.
void SetPixelScale(float scale);
void SetPackAlignment(int bytes);
void SetUnpackAlignment(int bytes);

// GL_MODELVIEW, GL_PROJECTION or GL_TEXTURE.
void SetMatrixMode(GLenum mode);
// Identity projection and modelview, both pushed, for drawing in screen
// space (-1..1); the pop leaves the modelview matrix current.
void PushScreenMatrices();
// Both pushed, modelview identity, projection glOrtho(left, right, bottom,
// top, -1, 1): pixels of a window or texture. Popped with PopScreenMatrices.
void PushOrthoMatrices(double left, double right, double bottom, double top);
void PopScreenMatrices();

// Drawing goes to the back buffer (the only one the engine draws into).
void DrawIntoBackBuffer();

struct cGLViewport {
    GLint x, y, width, height;
};
void SetViewport(GLint x, GLint y, GLint width, GLint height);
void SetScissorBox(GLint x, GLint y, GLint width, GLint height);
// The viewport GL holds, for RestoreViewport after a pass that draws
// elsewhere.
cGLViewport SaveViewport();
void RestoreViewport(const cGLViewport& saved);
