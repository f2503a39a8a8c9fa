// Shader programs: ARB vertex and fragment programs and GLSL programs read
// from the data folder, the three built-in vertex programs of the bump and
// normal-map passes, and program parameters. A program handle is a GL name;
// -1 means none, and every loader answers -1 on failure.
#pragma once

#include <cstdint>

struct cObject;
struct cScene;

constexpr int32_t NO_PROGRAM = -1;
// Program files larger than this are refused before they are read.
constexpr long MAX_PROGRAM_FILE_BYTES = 1L << 20;

// The built-in program texts, handed to the driver as they stand.
extern const char BUMP_OFFSET_PROGRAM_TEXT[];
extern const char NORMAL_MAP_PROGRAM_TEXT[];
extern const char SPECULAR_NORMAL_MAP_PROGRAM_TEXT[];

// Builds one ARB program of target (GL_VERTEX_PROGRAM_ARB or
// GL_FRAGMENT_PROGRAM_ARB) from length bytes of text. A text the driver
// refuses answers -1: its name is deleted, both program targets are left
// disabled and the driver's message is logged once with what (the file or
// program it came from). Answers -1 too when programs are off.
int32_t BuildArbProgram(const cScene* scene, uint32_t target, const char* text, int length,
                        const char* what);

// name.vp, else name.fp, in the data folder; the text ("!!ARBvp" or
// "!!ARBfp"), not the extension, picks the target. A name loaded before
// answers the program it made (as a texture is found by name), until an
// object deletes it.
int32_t LoadArbProgram(const cScene* scene, const char* name);
// A GLSL program from name.vert and name.frag (either may be missing, not
// both). A source that does not compile or a program that does not link
// answers -1 with the info log logged once; nothing made is kept. A name
// loaded before answers the program it made. The program answered is made
// current, and stays so as the scene's (UseSceneGlslProgram).
int32_t LoadGlslProgram(cScene* scene, const char* name);

// The scene command "glsl": makes program current for the scene (0: none).
// A handle that is not a linked GLSL program changes nothing, as
// glUseProgram would refuse it.
void UseSceneProgramCommand(cScene* scene, int32_t program);

// An object lets go of program id (glsl: a GLSL program, else ARB) as it
// is deleted: the program is deleted, and a later load of its file makes a
// new one; unless it is a built-in program or another object of the scene
// still draws with it.
void ReleaseProgram(cScene* scene, const cObject* holder, int32_t id, int glsl);

// Programs loaded from files are numbered resources, like textures: they
// outlive "cleanup" and only an object they were given deletes one. This
// deletes those of the current context still alive, for a caller that
// starts over with none (the built-in programs stay).
void DeleteLoadedPrograms(cScene* scene);

// Start-up, once the context exists: the normal-map, specular normal-map
// and bump offset programs, when programs are on. Clears normalMaps when
// the normal-map program is missing, and bumpMaps when programs are on but
// the bump offset program is missing.
void CreateBuiltInPrograms(cScene* scene);
// Shutdown: deletes the built-in programs that exist; their ids become -1.
void DeleteBuiltInPrograms(cScene* scene);

// The "shadparm", "vpparm" and "fpparm" commands: binds handle to the
// vertex (vertex 1) or fragment target and sets its local parameter 0.
// Nothing when programs are off or handle is not a built-in program or
// one the loader made (and no cleanup deleted since).
void SetProgramParameter(const cScene* scene, int vertex, int32_t handle, float x, float y, float z,
                         float w);
// For the drawing passes: enables the target, binds handle and sets local
// parameter 0. Nothing when handle is -1 (or programs were never fetched).
void EnableProgramWithParameter(int vertex, int32_t handle, float x, float y, float z, float w);
