// The command vocabulary: every category's keywords in the engine's order
// of tries, and the helpers the client checks and explains commands with.
#include "core/vocabulary.h"

#include <cstdio>
#include <cstring>

namespace {

// A keyword acting on the element named by a0.
constexpr cVocabularyWord On(const char* keyword, const char* arguments, const char* meaning,
                             int z = Z_KEPT) {
    // Leaves the answer null, so WordAnswer reports "0", and fixes index at 0, which makes
    // DescribeArguments tag a0 with "(element)". Of the optional fields just z can vary, because
    // some positions and rotations are negated.
    return {keyword, arguments, meaning, nullptr, 0, z};
}

// A keyword with no element, or one that answers something.
constexpr cVocabularyWord Word(const char* keyword, const char* arguments, const char* meaning,
                               const char* answer = nullptr, int index = -1) {
    // The default index of -1 equals no argument number, since DescribeArguments counts from 0, so
    // nothing gets the "(element)" tag unless the caller passes an index. z is fixed at Z_KEPT
    // here; an entry with a negated z has to go through On.
    return {keyword, arguments, meaning, answer, index, Z_KEPT};
}

// clang-format off

const cVocabularyWord SCENE[] = {
    Word("start", "", "runs the scene (the running flag on)"),
    Word("stop", "", "stops the scene (the running flag off)"),
    Word("draw", "triangles (int, 0: lines)", "drawing mode of the scene and of every object: triangles or lines"),
    Word("fogrange", "start, end", "fog start and end distances"),
    Word("fogcolor", "red, green, blue", "clear colour, which is also the fog colour"),
    Word("fov", "angle (degrees)", "vertical field of view; the clip planes stay"),
    Word("clip", "near, far", "near and far clip planes (a near plane below 1 becomes 1); the field of view stays"),
    Word("camera", "near, far, angle (degrees)", "near and far clip planes and field of view"),
    Word("color", "red, green, blue", "clear colour (alpha 0)"),
    Word("fade", "red, green, blue, opacity, step", "starts a screen fade to the colour"),
    Word("size", "width (pixels), height (pixels)", "resizes the window"),
    Word("save", "", "saves a screenshot into the data folder"),
    Word("cleanup", "", "deletes every element of every kind"),
    Word("swaptex", "texture, texture", "swaps the names of two texture ids"),
    Word("geometry", "mode (0..4)", "debug geometry mode"),
    Word("wantfps", "frames per second", "target frame rate; restarts the frame-rate measurement"),
    Word("setspin", "x, y", "sets the orbit of the camera about the origin"),
    Word("spincam", "x, y", "turns the camera's orbit by a step"),
    Word("position", "x, y, z", "camera position (stored as -x, -y, z)"),
    Word("rotation", "x (degrees), y (degrees), z (degrees)", "camera rotation (stored as -x, y, z)"),
    Word("tfilter", "mode", "texture filter mode"),
    Word("transp", "threshold", "alpha threshold of alpha-tested drawing"),
    Word("keybd", "on (int)", "keyboard control of the camera on or off"),
    Word("speed", "move speed, turn speed", "camera speeds of keyboard control"),
    Word("focus", "focus (int)", "stereo focus"),
    Word("collide", "on (int)", "camera collision on or off"),
    Word("cubemap", "", "loads the cube map \"CUBEMAP\" as the scene cube map"),
    Word("shader", "object, program", "gives the vertex program to the object (nothing for object outside 0..998 or program -1)", nullptr, 0),
    Word("vprog", "object, program", "gives the vertex program to the object", nullptr, 0),
    Word("fprog", "object, program", "gives the fragment program to the object", nullptr, 0),
    Word("glsl", "-, program", "makes the GLSL program current for the scene (a0 not read)"),
    Word("shadparm", "program, p0, p1, p2, p3", "vertex program local parameter 0"),
    Word("vpparm", "program, p0, p1, p2, p3", "vertex program local parameter 0"),
    Word("fpparm", "program, p0, p1, p2, p3", "fragment program local parameter 0"),
};

// MatchVocabularyWord takes the first keyword contained in the name, so a keyword added here must
// be checked against its neighbours. A short "mat" placed above "mattex", for example, would
// capture "mattex", "matcolr" and "matrix" alike.
const cVocabularyWord OBJECT[] = {
    On("active", "object, on (int)", "shows or hides the object"),
    On("update", "object", "marks the transform changed"),
    On("diffuse", "object, red, green, blue", "diffuse material colour"),
    On("ambient", "object, red, green, blue", "ambient material colour"),
    On("specular", "object, red, green, blue", "specular material colour"),
    On("blend", "object, alpha", "material alpha"),
    On("alpha", "object, on", "draws the object in the transparent pass"),
    On("lighted", "object, on", "lighting on for the object (objects start unlit)"),
    On("smooth", "object, on", "smooth shading"),
    On("fog", "object, on", "fog on the object"),
    On("drawmode", "object, triangles (0: lines)", "drawing mode of the object"),
    On("lmmode", "object, on", "lightmap mode"),
    On("envmode", "object, on", "environment mapping"),
    On("bumplevel", "object, level", "bump level"),
    On("texture", "object, texture", "texture in the base slot"),
    On("deftex", "object, texture, slot", "texture in a slot"),
    On("mattex", "object, surface, group, texture", "texture of one face group"),
    On("matcolr", "object, surface, group, red", "red of one face group's colour"),
    On("matcolg", "object, surface, group, green", "green of one face group's colour"),
    On("matcolb", "object, surface, group, blue", "blue of one face group's colour"),
    On("matcola", "object, surface, group, alpha", "alpha of one face group's colour (-1 leaves it)"),
    On("cull", "object, winding (0 ccw, 1 cw)", "face winding; rebuilds the normals"),
    On("test", "object, on", "frustum test"),
    On("mask", "object, on", "depth writes"),
    On("transp", "object, on", "alpha test"),
    On("tmode", "object, surface (-1: all), mode", "blend mode of a surface"),
    On("range", "object, first frame, last frame, speed", "vertex-frame range of the object's deformer"),
    On("position", "object, x, y, z", "position; rebuilds the transform", Z_NEGATED),
    On("rotation", "object, x (degrees), y (degrees), z (degrees)", "rotation; rebuilds the transform", Z_NEGATED),
    On("scale", "object, factor", "scales the geometry uniformly"),
    On("matrix", "object, on, x, y, z", "scale held in the transform"),
    On("fixed", "object, mode", "0 world, 1 or below 0 camera-relative, 2 and up screen"),
    On("lmreset", "object", "resets the object's lightmaps"),
    On("vertex", "object, vertex, x, y, z", "position of one vertex of the first surface"),
    On("x_value", "object, vertex, x", "x of one vertex of the first surface"),
    On("y_value", "object, vertex, y", "y of one vertex of the first surface"),
    On("z_value", "object, vertex, z", "z of one vertex of the first surface"),
    On("x_array", "object, first vertex, end vertex, x", "x of the vertices first .. end - 1"),
    On("y_array", "object, first vertex, end vertex, y", "y of the vertices first .. end - 1"),
    On("z_array", "object, first vertex, end vertex, z", "z of the vertices first .. end - 1"),
    On("shader", "object, program", "vertex program of the object"),
    On("vprog", "object, program", "vertex program of the object"),
    On("fprog", "object, program", "fragment program of the object"),
    On("glsl", "object, program (-1: none)", "GLSL program of the object"),
};

// A lone "-" stands for an argument that is not read but still takes a number. For "reflect",
// DescribeArguments therefore gives "a0 texgfx (element), a1 interval (ms), a3 fov (degrees)";
// dropping the "-" would shift the field of view to a2.
const cVocabularyWord TEXGFX[] = {
    On("active", "texgfx, on (int)", "switches the texture graphics on or off"),
    On("defobj", "texgfx, object, surface, group", "the face group it textures"),
    On("shift", "texgfx, u step, v step, interval (ms)", "scrolls the texture coordinates"),
    On("size", "texgfx", "accepted; changes nothing"),
    On("addtex", "texgfx, texture", "appends an animation frame"),
    On("change", "texgfx, delay (ms)", "frame delay of the animation"),
    On("position", "texgfx, x, y, z", "view position of the render to texture"),
    On("angle", "texgfx, x (degrees), y (degrees), z (degrees)", "view angle of the render to texture"),
    On("reflect", "texgfx, interval (ms), -, fov (degrees)", "render interval and field of view"),
    On("target", "texgfx, target", "render target (1 without cube maps)"),
};

// Commas separate arguments, and their order gives the numbers: in "wave", type is a1, height a2
// and stiffness a3. Reordering the text changes what users are told to type.
const cVocabularyWord WATER[] = {
    On("active", "water, on (int)", "switches the water on or off"),
    On("defobj", "water, object, surface", "the object surface it moves"),
    On("speed", "water, update interval (ms), drop interval (ms)", "update and drop intervals"),
    On("wave", "water, type, height, stiffness", "wave shape"),
    On("coord", "water, x, y", "where drops fall"),
    On("sorttriangles", "water", "rebuilds the triangle list"),
};

// Position is marked Z_NEGATED while rotation keeps its z, unlike the object table, where both are
// negated. In "single" the second "particle" is an index within the system, so it is a1 and gets
// no element tag.
const cVocabularyWord PARTICLE[] = {
    On("active", "particle, on (int)", "switches the particle system on or off"),
    On("total", "particle, count", "number of particles (reallocates)"),
    On("rgb1", "particle, red, green, blue", "start colour"),
    On("rgb2", "particle, red, green, blue", "end colour"),
    On("size", "particle, size", "particle size"),
    On("test", "particle, mode (0 off, 1 on)", "depth test"),
    On("blend", "particle, additive (int)", "additive blending"),
    On("texture", "particle, texture", "particle texture"),
    On("life", "particle, life", "particle life"),
    On("dead", "particle, on", "particles age and die"),
    On("direct", "particle, x, y, z", "direction"),
    On("accel", "particle, x, y, z", "acceleration"),
    On("radius", "particle, radius", "spread radius"),
    On("speed", "particle, interval (ms)", "update interval"),
    On("volume", "particle, x, y, z", "spawn volume (twice the values)"),
    On("casual", "particle, on", "random colours"),
    On("single", "particle, particle, x, y, z", "restarts one particle at the system position plus (x, y, z)"),
    On("space", "particle, local (0: world)", "local or world space"),
    On("add", "particle, object, surface, vertex", "adds an emitter point on an object vertex"),
    On("offset", "particle, point, x, y, z", "offset of an emitter point"),
    On("position", "particle, x, y, z", "emitter position", Z_NEGATED),
    On("rotation", "particle, x (degrees), y (degrees), z (degrees)", "emitter rotation"),
};

// "set" has to stay below "offset": the search looks for the keyword inside the name, and "offset"
// contains "set". With the two swapped, an "offset" command would be explained as a lens type.
const cVocabularyWord FLARE[] = {
    On("active", "flare, on (int)", "switches the flare on or off"),
    On("test", "flare, mode (0..2)", "occlusion test mode"),
    On("speed", "flare, fade interval (ms)", "fade speed (0 changes nothing)"),
    On("color", "flare, red, green, blue, alpha", "colour"),
    On("size", "flare, size", "size"),
    On("texture", "flare, texture", "appends a texture frame"),
    On("change", "flare, delay (ms)", "frame delay"),
    On("position", "flare, x, y, z", "position", Z_NEGATED),
    On("add", "flare, object, surface, vertex", "attaches the flare to an object vertex"),
    On("offset", "flare, attachment, x, y, z", "offset of an attachment"),
    On("lens", "flare, intensity, glare, segments, filled ghosts", "lens effect"),
    On("set", "flare, lens type", "lens type (tried last: \"offset\" holds it)"),
};

// Position uses Z_NEGATED_FREE rather than Z_NEGATED, so WordZ limits the negation to
// free-standing lights; a light that follows an object is positioned relative to it.
const cVocabularyWord LIGHT[] = {
    On("active", "light (0..7), on", "switches the light on or off"),
    On("diffuse", "light (0..7), red, green, blue", "diffuse colour"),
    On("ambient", "light (0..7), red, green, blue", "ambient colour"),
    On("specular", "light (0..7), red, green, blue", "specular colour"),
    On("position", "light (0..7), x, y, z", "position (relative to the object it follows)", Z_NEGATED_FREE),
    On("object", "light (0..7), object (-1: none)", "the object the light follows"),
    On("exponent", "light (0..7), exponent", "spot exponent"),
    On("cutoff", "light (0..7), angle (degrees)", "spot cut-off angle"),
    On("attenuation", "light (0..7), factor", "constant attenuation"),
    On("direction", "light (0..7), x, y, z", "spot direction"),
};

// The entry with the empty keyword must stay last. strstr finds an empty string in any name, so
// entries placed after it could not be reached by MatchVocabularyWord. Word is used instead of On
// because there is one sky box and a0 already carries a value.
const cVocabularyWord SKYBOX[] = {
    Word("active", "on (int)", "switches the sky box on or off"),
    Word("size", "size", "edge length (half of it, rounded toward zero, is kept)"),
    Word("rotation", "x (degrees), y (degrees), z (degrees)", "rotation"),
    Word("color", "red, green, blue", "colour"),
    Word("", "", "any other name: base name of six sky textures; none found fails"),
};

// "totalkeys" contains "total", so MatchVocabularyWord answers the "total" entry for both names.
// The "totalkeys" entry is reached by ExactVocabularyWord, and it can still be offered as a
// suggestion for a misspelt name.
const cVocabularyWord FRAMER[] = {
    On("active", "framer, on (int)", "switches the path on or off"),
    On("object", "framer, object (-1: the camera)", "what the path moves"),
    On("speed", "framer, interval (ms)", "time between frames"),
    On("loop", "framer, on", "loops the path"),
    On("start", "framer", "prepares the path"),
    On("total", "framer, keys, frame step", "adds keys"),
    On("totalkeys", "framer, keys, frame step", "the same as \"total\" (which runs first)"),
    On("addkey", "framer, frame step", "adds one key"),
    On("frames", "framer, key, frame", "frame of a key"),
    On("position", "framer, key, x, y, z", "position of a key"),
    On("rotation", "framer, key, x (degrees), y (degrees), z (degrees)", "rotation of a key"),
    On("trimangle", "framer, tension", "rotation tension"),
    On("trimpos", "framer, tension", "position tension"),
    On("freeangle", "framer, on", "free angles"),
};

// Position and spin keep the sign of z here, since they are amounts applied at each step and not a
// pose to store. "addframe" and "clearframes" do not contain each other, so their order is free.
const cVocabularyWord DEFORM[] = {
    On("active", "deform, on (int)", "switches the deformer on or off"),
    On("object", "deform, object, interval (ms)", "the object it deforms and its interval"),
    On("speed", "deform, interval (ms)", "time between steps"),
    On("spin", "deform, x (degrees), y (degrees), z (degrees)", "spins the object each step"),
    On("position", "deform, x, y, z", "moves the object each step"),
    On("blend", "deform, red, green, blue, alpha", "changes the colour each step"),
    On("scale", "deform, x, y, z, step", "scales the object each step"),
    On("addframe", "deform", "stores the object's first surface as the next vertex frame"),
    On("clearframes", "deform", "drops the stored vertex frames"),
};

// Most words set the single record and have no element, but "lmoangle" and "polyodiv" address one
// object, hence their explicit index 0. The extra "o" also keeps them apart from "lmangle" and
// "polydiv" in the substring search, whichever comes first.
const cVocabularyWord RADIO[] = {
    Word("calc", "", "computes the lightmaps"),
    Word("litpower", "power", "light power"),
    Word("lmsize", "size (texels)", "lightmap size"),
    Word("scrsize", "size (pixels)", "sample view size"),
    Word("lmangle", "angle (degrees)", "sample view angle, also of every object"),
    Word("lmoangle", "object, angle (degrees)", "sample view angle of one object", nullptr, 0),
    Word("polydiv", "depth", "polygon subdivision, also of every object"),
    Word("polyodiv", "object, depth", "polygon subdivision of one object", nullptr, 0),
    Word("darklevel", "level", "dark level"),
    Word("lowshadow", "level", "the same as \"darklevel\""),
    Word("savemode", "on (int)", "saves the lightmaps"),
    Word("texreset", "", "removes every lightmap"),
};

// Values start at a1, so each argument text opens with "-" to hold the place of a0. "settings" is
// thus described as "a1 size, a2 copies, a3 offset", with no leading comma because nothing was
// written for a0.
const cVocabularyWord BLOOM[] = {
    Word("active", "-, on", "switches the bloom on or off (needs its extensions)"),
    Word("color", "-, red, green, blue, alpha", "colour"),
    Word("fullscreen", "-, on", "full-screen bloom"),
    Word("settings", "-, size, copies, offset", "size, copies and offset"),
    Word("numelems", "-, copies", "number of copies"),
    Word("offset", "-, offset", "offset between copies"),
};

// As with the bloom, the leading "-" keeps the numbering right: the two scale factors are a1 and
// a2. No entry has an element index, because there is a single blur record.
const cVocabularyWord BLUR[] = {
    Word("active", "-, on", "switches the blur on or off"),
    Word("color", "-, red, green, blue, alpha", "colour"),
    Word("duration", "-, duration", "duration"),
    Word("scale", "-, x, y", "scale"),
};

// The slot comes first and the objects after it, so "defobj" reads the transform object from a1
// and the geometry object from a2. "active" lists the slot alone, without an on value.
const cVocabularyWord SHADOW[] = {
    On("defobj", "shadow, transform object, geometry object (<0: the same)", "the objects casting the shadow"),
    On("active", "shadow", "switches the shadow on"),
    On("color", "shadow, red, green, blue, alpha", "darkening colour"),
    On("nolight", "shadow, on", "ignores the light's state"),
    On("volume", "shadow, on", "single-pass volumes"),
    On("setlen", "shadow, length", "extrusion length"),
};

// "object1" and "object2" differ in their last character. A plain "object" keyword added above
// them would be found inside both names and hide them from MatchVocabularyWord.
const cVocabularyWord CSG[] = {
    On("active", "csg", "marks both objects when they exist (with shadows on)"),
    On("settings", "csg, first object, second object, mode", "both objects and the mode; not applied"),
    On("opmode", "csg, mode", "operation mode"),
    On("object1", "csg, object", "first object"),
    On("object2", "csg, object", "second object"),
};

// Keywords with a shared beginning, such as "wavetime" and "waveweight", are told apart because
// the whole keyword must occur in the name. A bare "wave" above them would take both.
const cVocabularyWord FLUID[] = {
    On("active", "fluid, on", "switches the fluid on or off"),
    On("defobj", "fluid, object, surface", "the object surface it moves"),
    On("speed", "fluid, interval (ms)", "update interval"),
    On("duration", "fluid, duration (ms)", "runs the sources again for this long"),
    On("wavetime", "fluid, time", "wave time"),
    On("waveweight", "fluid, weight", "wave weight"),
    On("addimpulse", "fluid, row, column, amplitude, frequency", "makes a cell a source"),
    On("addperturb", "fluid, row, column, height", "sets the height of one vertex"),
    On("sortfaces", "fluid", "rebuilds the triangle list"),
    On("update", "fluid", "runs one update step"),
};

// Same argument layout as the bloom: a0 is skipped and the values follow from a1, so "color" takes
// its alpha from a4.
const cVocabularyWord GLOW[] = {
    Word("active", "-, on", "switches the glow on or off"),
    Word("color", "-, red, green, blue, alpha", "colour and alpha"),
    Word("settings", "-, size, copies, offset", "size, copies and offset"),
    Word("numelems", "-, copies", "number of copies"),
    Word("offset", "-, offset", "offset between copies"),
};

// The one empty keyword matches whatever asset name is given, so CheckCommandKeyword cannot refuse
// a load for its name. Whether the asset exists is settled when the load runs, and the answer text
// tells how each kind reports failure.
const cVocabularyWord LOAD[] = {
    Word("", "", "the whole name is an asset: a model (gfx, 3ds, obj), texture, ARB or GLSL program; none found fails",
         "object index (-1 table full), texture id (0 failed) or program (-1 failed)"),
};

// For kinds kept in numbered slots: index 0 marks a0 as the element to delete, and the answer is
// "1" instead of the default "0".
#define VANDREL_DELETE(kind, what) Word(kind, what, "deletes it", "1", 0)
// For kinds with a single record: there is no slot to name, so the argument text is empty and the
// index stays -1.
#define VANDREL_DELETE_SINGLE(kind) Word(kind, "", "deletes it", "1")
// Keywords are compared with case, as strstr does, so "cobject" does not match "cObject". These
// entries name the kind of element; which one is meant comes from a0, where the kind has slots.
const cVocabularyWord DELETE[] = {
    VANDREL_DELETE("cObject", "object"),
    VANDREL_DELETE("cShadow", "shadow"),
    VANDREL_DELETE_SINGLE("cBlur"),
    VANDREL_DELETE_SINGLE("cGlow"),
    VANDREL_DELETE_SINGLE("cBloom"),
    VANDREL_DELETE("cCSG", "csg"),
    VANDREL_DELETE("cLight", "light (0..7)"),
    VANDREL_DELETE("cFlare", "flare"),
    VANDREL_DELETE("cWater", "water"),
    VANDREL_DELETE("cFluide", "fluid"),
    VANDREL_DELETE("cTexgfx", "texgfx"),
    VANDREL_DELETE("cParticle", "particle"),
    VANDREL_DELETE_SINGLE("cSkybox"),
    VANDREL_DELETE("cDeform", "deform"),
    VANDREL_DELETE("cFramer", "framer"),
    VANDREL_DELETE_SINGLE("cRadio"),
    Word("all", "", "deletes every element of every kind", "1"),
};
#undef VANDREL_DELETE
#undef VANDREL_DELETE_SINGLE

// Shared by the kinds that live in tables. The caller needs this answer, because the new element's
// slot is chosen by the creation and is not passed in.
const char* const NEW_INDEX = "index, -1 when the table is full";
// For kinds with one record there is no slot to report, so the answer tells a fresh record from
// one that already existed.
const char* const NEW_SINGLE = "1 created, 0 already there";
// a0 here is an object to attach to, not the element being made, so no entry has an element index.
// The keyword "cRad" also covers "cRadio", which contains it; ExactVocabularyWord, by contrast,
// accepts "cRad" alone.
const cVocabularyWord NEW[] = {
    Word("cFramer", "object (-1: the camera)", "a key-frame path moving the object", NEW_INDEX),
    Word("cDeform", "object", "a deformer of the object", NEW_INDEX),
    Word("cParticle", "object", "a particle system on the object", NEW_INDEX),
    Word("cLight", "object (-1: none)", "a light following the object", NEW_INDEX),
    Word("cFlare", "object", "a flare on the object", NEW_INDEX),
    Word("cWater", "object", "water on surface 0 of the object", NEW_INDEX),
    Word("cBloom", "", "the bloom record", NEW_SINGLE),
    Word("cGlow", "", "the glow record", NEW_SINGLE),
    Word("cBlur", "", "the blur record", NEW_SINGLE),
    Word("cShadow", "transform object, geometry object", "a shadow volume", NEW_INDEX),
    Word("cCSG", "first object, second object", "a CSG pairing", NEW_INDEX),
    Word("cFluide", "object", "a fluid on surface 0 of the object", NEW_INDEX),
    Word("cTexgfx", "object (0..255)", "texture graphics", NEW_INDEX),
    Word("cSkybox", "", "the sky box", NEW_SINGLE),
    Word("cRad", "", "the radiosity record, replacing one there (also \"cRadio\")", "1"),
};

// flag must be a string literal, since it is joined to its neighbours at compile time. With
// "enabled", the meaning becomes "whether it is enabled" and the answer "its enabled flag (0 for
// an empty slot)".
#define VANDREL_STATUS(kind, what, flag) Word(kind, what, "whether it is " flag, "its " flag " flag (0 for an empty slot)", 0)
// Without a slot argument there is no empty slot to speak of; a missing record is reported as 0 in
// the same way as an inactive one.
#define VANDREL_STATUS_SINGLE(kind) Word(kind, "", "whether it is active", "its active flag (0 when absent)")
// Reads one coordinate of the object named by a0. The fraction is dropped toward zero, so a stored
// -2.7 is answered as -2, not -3.
#define VANDREL_COORDINATE(kind, what) Word(kind, "object", what, "truncated toward zero", 0)
// The camera is not an element with a slot, so there is neither an argument nor an index; the
// rounding is that of the object coordinates.
#define VANDREL_CAMERA(kind, what) Word(kind, "", what, "truncated toward zero")
// "cObject" and the coordinate words share the start "cObj" but none contains another, so the
// substring search separates them in any order. The coordinates are the stored ones, which can
// differ in sign from those given in a command.
const cVocabularyWord STATUS[] = {
    VANDREL_STATUS("cFramer", "framer", "active"),
    VANDREL_STATUS("cDeform", "deform", "active"),
    VANDREL_STATUS("cParticle", "particle", "active"),
    VANDREL_STATUS("cLight", "light (0..7)", "enabled"),
    VANDREL_STATUS("cFlare", "flare", "active"),
    VANDREL_STATUS("cWater", "water", "active"),
    VANDREL_STATUS("cFluide", "fluid", "active"),
    VANDREL_STATUS_SINGLE("cBloom"),
    VANDREL_STATUS_SINGLE("cGlow"),
    VANDREL_STATUS_SINGLE("cBlur"),
    VANDREL_STATUS("cShadow", "shadow", "active"),
    VANDREL_STATUS("cCSG", "csg", "applied"),
    VANDREL_STATUS("cTextgfx", "texgfx", "active"),
    VANDREL_STATUS_SINGLE("cSkybox"),
    VANDREL_STATUS("cObject", "object", "active"),
    VANDREL_COORDINATE("cObjPX", "stored position x of the object"),
    VANDREL_COORDINATE("cObjPY", "stored position y of the object"),
    VANDREL_COORDINATE("cObjPZ", "stored position z of the object (the negated z given)"),
    VANDREL_COORDINATE("cObjRX", "stored rotation x of the object"),
    VANDREL_COORDINATE("cObjRY", "stored rotation y of the object"),
    VANDREL_COORDINATE("cObjRZ", "stored rotation z of the object (the negated z given)"),
    VANDREL_CAMERA("cCamPX", "camera position x as stored"),
    VANDREL_CAMERA("cCamPY", "camera position y as stored"),
    VANDREL_CAMERA("cCamPZ", "camera position z as stored"),
    VANDREL_CAMERA("cCamRX", "camera rotation x as stored"),
    VANDREL_CAMERA("cCamRY", "camera rotation y as stored"),
    VANDREL_CAMERA("cCamRZ", "camera rotation z as stored"),
    Word("keystate", "key code", "whether the last key or button was this one", "1 or 0"),
    Word("selection", "", "the object under the screen centre", "its index, or -1"),
};
#undef VANDREL_STATUS
#undef VANDREL_STATUS_SINGLE
#undef VANDREL_COORDINATE
#undef VANDREL_CAMERA

// Taking the table by reference to an array lets the compiler deduce N, so the stored count
// follows the table when entries are added or removed. Passing a plain pointer would lose that.
// The result points at the table, which must therefore have static storage.
template <int N>
constexpr cVocabularyCategory Category(int number, const char* word, const char* record,
                                       const char* about, const cVocabularyWord (&words)[N]) {
    // Set to 1 when some keyword is empty, meaning the category accepts any name. SKYBOX and LOAD
    // are the tables for which this holds.
    int catchAll = 0;
    for (const cVocabularyWord& w : words) catchAll |= w.keyword[0] == '\0' ? 1 : 0;
    return {number, word, record, about, words, N, catchAll};
}

// Category numbers are not positions in this array: they run from 0 to 16 and go on at 50, so
// "load" is number 50 but sits at index 17. Look a number up with FindVocabularyCategory instead
// of indexing. A null record marks categories that do not stand for one kind of element.
const cVocabularyCategory CATEGORIES[] = {
    Category(0, "scene", nullptr, "the scene as a whole: running, fog, projection, camera, programs", SCENE),
    Category(1, "object", "cObject", "one object: slot a0 (0..998)", OBJECT),
    Category(2, "texgfx", "cTexgfx", "texture graphics: slot a0 (0..998)", TEXGFX),
    Category(3, "water", "cWater", "a water surface: slot a0 (0..998)", WATER),
    Category(4, "particle", "cParticle", "a particle system: slot a0 (0..998)", PARTICLE),
    Category(5, "flare", "cFlare", "a lens flare: slot a0 (0..998)", FLARE),
    Category(6, "light", "cLight", "a light: slot a0 (0..7)", LIGHT),
    Category(7, "skybox", "cSkybox", "the sky box (one record, values from a0)", SKYBOX),
    Category(8, "framer", "cFramer", "a key-frame path: slot a0 (0..998)", FRAMER),
    Category(9, "deform", "cDeform", "a deformer: slot a0 (0..998)", DEFORM),
    Category(10, "radio", "cRadio", "the lightmap and radiosity computer (one record, values from a0)", RADIO),
    Category(11, "bloom", "cBloom", "the bloom effect (one record, values from a1)", BLOOM),
    Category(12, "blur", "cBlur", "the blur effect (one record, values from a1)", BLUR),
    Category(13, "shadow", "cShadow", "a shadow volume: slot a0 (0..998)", SHADOW),
    Category(14, "csg", "cCSG", "a CSG pairing: slot a0 (0..998)", CSG),
    Category(15, "fluid", "cFluide", "a fluid height field: slot a0 (0..998)", FLUID),
    Category(16, "glow", "cGlow", "the glow effect (one record, values from a1)", GLOW),
    Category(50, "load", nullptr, "loads an asset by name", LOAD),
    Category(51, "delete", nullptr, "deletes an element of a kind, or everything", DELETE),
    Category(52, "new", nullptr, "creates an element of a kind", NEW),
    Category(53, "status", nullptr, "asks about an element, the object or the camera", STATUS),
};

// clang-format on

constexpr int CATEGORY_COUNT = sizeof CATEGORIES / sizeof CATEGORIES[0];
// Also sizes the table EditDistance keeps on the stack, 65 by 65 ints, so raising it costs stack
// space quadratically.
constexpr int MAX_COMPARED = 64;  // longer names are not compared

// Optimal string alignment distance: a swap of neighbours costs one, as
// typing mistakes go.
int EditDistance(const char* a, const char* b) {
    // Fills a table of distances between beginnings of the two words, row by row; each cell is
    // derived from shorter beginnings already done, and the last cell is the answer for the whole
    // words.
    const int n = static_cast<int>(std::strlen(a));
    const int m = static_cast<int>(std::strlen(b));
    // This check has to come before the table is filled, since a longer word would write past its
    // 65 rows or columns. The value returned, 128, is larger than any distance two comparable
    // words can have.
    if (n > MAX_COMPARED || m > MAX_COMPARED) return MAX_COMPARED * 2;
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. The
    // extra row and column stand for the empty beginning.
    int d[MAX_COMPARED + 1][MAX_COMPARED + 1];
    // Reducing i letters to nothing takes i deletions; the next line is the same for building j
    // letters from nothing.
    for (int i = 0; i <= n; ++i) d[i][0] = i;
    for (int j = 0; j <= m; ++j) d[0][j] = j;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // Starts from keeping or replacing the letter; the next two lines try dropping a
            // letter of a and inserting one of b, each for a cost of one.
            int best = d[i - 1][j - 1] + cost;
            if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
            if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
            // Handles two swapped neighbours. For "foucs" against "focus", at i = 4 and j = 4 the
            // pairs "uc" and "cu" cross, so the cell becomes d[2][2] + 1 = 1 where replacing both
            // letters would give 2. The tests on i and j come first to keep the indexes from going
            // below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
                d[i - 2][j - 2] + 1 < best) {
                best = d[i - 2][j - 2] + 1;
            }
            d[i][j] = best;
        }
    }
    return d[n][m];
}

// Near enough to be a slip: a third of the word's letters, at least two.
bool NearEnough(const char* typed, const char* known, int distance) {
    const int longer = static_cast<int>(std::strlen(typed) > std::strlen(known)
                                            ? std::strlen(typed)
                                            : std::strlen(known));
    // Integer division: words up to 8 letters allow 2 slips, 9 letters allow 3 and 12 allow 4.
    const int allowed = longer / 3 > 2 ? longer / 3 : 2;
    // The second condition matters for very short words. "ab" and "xy" are 2 apart, which is
    // within the allowance, yet they have nothing in common; requiring less than the full length
    // rejects them.
    return distance <= allowed && distance < longer;
}

// The nearest of count words, ties in the given order.
template <typename WordAt>
int Nearest(const char* typed, int count, WordAt wordAt, const char** out, int max) {
    // Keeps a short list sorted by distance while scanning the words once, inserting each
    // candidate in place. out needs room for max pointers, and they refer to the strings wordAt
    // returns, without copying them.
    if (!typed || max <= 0) return 0;
    int found = 0;
    // Runs parallel to out: distances[k] belongs to out[k], and both are shifted together below.
    int distances[8] = {};
    // Caps the list at the size of distances, so a caller asking for more than 8 words gets at
    // most 8.
    if (max > 8) max = 8;
    for (int i = 0; i < count; ++i) {
        const char* known = wordAt(i);
        // An empty keyword is a catch-all and would be useless as a suggestion.
        if (!known || !known[0]) continue;
        bool seen = false;  // a keyword listed twice ("shader" in two places) is said once
        // Compares with the words currently held, not with all those scanned. A repeated word that
        // was dropped earlier is measured again, but it is dropped again too, because the held
        // distances only get smaller once the list is full.
        for (int k = 0; k < found; ++k) seen = seen || std::strcmp(out[k], known) == 0;
        if (seen) continue;
        const int distance = EditDistance(typed, known);
        if (!NearEnough(typed, known, distance)) continue;
        // Walks back from the end past strictly larger distances. Stopping at an equal one is what
        // leaves the earlier word in front on a tie.
        int at = found;
        while (at > 0 && distances[at - 1] > distance) --at;
        // The list is full and this word is no nearer than the last one held.
        if (at >= max) continue;
        // With room left, the shift opens a new place at the end; with a full list it overwrites
        // the last word. For max 3, held distances 1, 2, 2 and a new distance 1, at is 1 and last
        // is 2: the second word moves to third place and the old third is dropped.
        const int last = found < max ? found : max - 1;
        for (int k = last; k > at; --k) {
            out[k] = out[k - 1];
            distances[k] = distances[k - 1];
        }
        out[at] = known;
        distances[at] = distance;
        // Counted after the shift, which relies on the old value to find the last place.
        if (found < max) ++found;
    }
    return found;
}

// Adds text to a message built in pieces, where used is the length so far without the terminator.
// Text that does not fit is cut, and the buffer stays terminated.
void Append(char* out, size_t size, size_t* used, const char* text) {
    // Also covers a size of 0, where the subtraction below would leave no room for even a
    // terminator.
    if (*used >= size) return;
    const int wrote = std::snprintf(out + *used, size - *used, "%s", text);
    if (wrote > 0) *used += static_cast<size_t>(wrote);
    // snprintf answers the length it wanted to write, not what fitted. With size 8, used 5 and a
    // text of 6 characters, two are written and used becomes 11; it is brought back to 7, the
    // position of the terminator, so later calls add nothing and stay inside the buffer.
    if (*used >= size) *used = size - 1;
}

// "a, b or c"
void AppendChoices(char* out, size_t size, size_t* used, const char* const* words, int count) {
    for (int i = 0; i < count; ++i) {
        // The separator goes before a word, so one word stands alone, two read "a or b" and three
        // "a, b or c".
        if (i > 0) Append(out, size, used, i == count - 1 ? " or " : ", ");
        Append(out, size, used, words[i]);
    }
}

}  // namespace

// Hands out the static table itself, so there is nothing to free and the pointer stays valid.
// count may be null when the caller does not need it.
const cVocabularyCategory* VocabularyCategories(int* count) {
    if (count) *count = CATEGORY_COUNT;
    return CATEGORIES;
}

// Scans for the number because the numbering has a gap; 17 to 49, for instance, answer null.
const cVocabularyCategory* FindVocabularyCategory(int category) {
    for (const cVocabularyCategory& c : CATEGORIES) {
        if (c.category == category) return &c;
    }
    return nullptr;
}

// Finds the first keyword that occurs anywhere in the name, so the order of a table decides
// between overlapping keywords: "totalkeys" in the framer table answers "total". Extra letters
// around a keyword do not prevent a match.
const cVocabularyWord* MatchVocabularyWord(const cVocabularyCategory* category, const char* name) {
    if (!category || !name) return nullptr;
    for (int i = 0; i < category->count; ++i) {
        // strstr takes the name as the text to search and the keyword as what to find; exchanging
        // them would accept fragments of keywords instead. An empty keyword is found in every
        // name, which is how catch-all entries work.
        if (std::strstr(name, category->words[i].keyword)) return &category->words[i];
    }
    return nullptr;
}

// Compares whole names, so it reaches entries that an earlier, shorter keyword hides from
// MatchVocabularyWord. It does not treat an empty keyword as a catch-all, so an asset name in
// "load" finds no entry here.
const cVocabularyWord* ExactVocabularyWord(const cVocabularyCategory* category, const char* name) {
    if (!category || !name) return nullptr;
    for (int i = 0; i < category->count; ++i) {
        if (std::strcmp(name, category->words[i].keyword) == 0) return &category->words[i];
    }
    return nullptr;
}

// Supplies the category's keywords to Nearest, which also deals with a null name and a max of 0 or
// less by answering 0. The pointers put in out belong to the vocabulary.
int NearestKeywords(const cVocabularyCategory* category, const char* name, const char** out,
                    int max) {
    if (!category) return 0;
    return Nearest(
        name, category->count, [category](int i) { return category->words[i].keyword; }, out,
        max);
}

// Compares against the category words, such as "object", not the record names such as "cObject".
int NearestCategoryWords(const char* word, const char** out, int max) {
    return Nearest(
        word, CATEGORY_COUNT, [](int i) { return CATEGORIES[i].word; }, out, max);
}

// Answers 1 when the keyword is acceptable and 0 when it is refused, with a message in why. For
// "postion" in the object category the message is: no keyword of object matches "postion"; did you
// mean position?
int CheckCommandKeyword(int category, const char* name, char* why, size_t size) {
    const cVocabularyCategory* c = FindVocabularyCategory(category);
    // An unknown category number passes, since there is no table to check against. why is left
    // untouched on this path, so read it only after an answer of 0.
    if (!c || MatchVocabularyWord(c, name)) return 1;
    // The verdict does not depend on the message; a caller may pass no buffer and use the answer
    // alone.
    if (!why || size == 0) return 0;
    size_t used = 0;
    char head[96];
    // The name is cut to 40 characters so that the head fits: with the longest category word, 8
    // letters, it comes to 73 characters and the terminator, below the 96 available.
    std::snprintf(head, sizeof head, "no keyword of %s matches \"%.40s\"", c->word,
                  name ? name : "");
    Append(why, size, &used, head);
    // Left unset because only the first found entries are read; its size must not be less than the
    // 3 passed below.
    const char* nearest[3];
    const int found = NearestKeywords(c, name, nearest, 3);
    if (found > 0) {
        Append(why, size, &used, "; did you mean ");
        AppendChoices(why, size, &used, nearest, found);
        Append(why, size, &used, "?");
    } else {
        // Nothing was close enough to suggest, or the name was null, so the message points to the
        // full list instead.
        Append(why, size, &used, " (vandrel-cmd help ");
        Append(why, size, &used, c->word);
        Append(why, size, &used, " lists them)");
    }
    return 0;
}

// Splits the argument text at its commas and numbers the parts a0, a1 and so on, the names a user
// has to fill in. out is set to an empty string first, so a null word or a word without arguments
// still leaves a readable result.
void DescribeArguments(const cVocabularyWord* word, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!word) return;
    size_t used = 0;
    const char* p = word->arguments;
    // n advances for skipped "-" places too; it is the argument's real number, not a count of what
    // has been printed.
    for (int n = 0; p && *p; ++n) {
        // The comma that ends this argument, not one inside its parentheses.
        const char* end = p;
        // Parentheses may hold commas of their own. In "object, winding (0 ccw, 1 cw)" the second
        // comma lies at depth 1 and is passed over, giving "a0 object (element), a1 winding (0
        // ccw, 1 cw)" and not three arguments.
        for (int depth = 0; *end && (*end != ',' || depth > 0); ++end) {
            depth += *end == '(' ? 1 : *end == ')' ? -1 : 0;
        }
        // A null end marks the last argument: its length then runs to the end of the text, and the
        // loop stops after writing it.
        if (!*end) end = nullptr;
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Only an argument that is exactly "-" is left out; one that merely begins with a minus
        // sign is printed.
        if (!(length == 1 && p[0] == '-')) {
            char one[96];
            // The separator depends on whether anything has been written, not on n, so a skipped
            // a0 leaves no stray comma. A part too long for the 96 bytes is cut.
            std::snprintf(one, sizeof one, "%sa%d %.*s%s", used > 0 ? ", " : "", n,
                          static_cast<int>(length), p, n == word->index ? " (element)" : "");
            Append(out, size, &used, one);
        }
        if (!end) break;
        // Steps over the comma and then the blanks, so that a part begins at its first letter and
        // the "-" test above sees a single character.
        p = end + 1;
        while (*p == ' ') ++p;
    }
}

// A null answer in the table means the command answers "0", which spares most entries from saying
// so. A null word gives the same text, so the result can be printed without a check.
const char* WordAnswer(const cVocabularyWord* word) {
    return word && word->answer ? word->answer : "0";
}

// An empty string means there is no remark to make: either z is kept as given or there is no word.
// The result is a literal and must not be freed.
const char* WordZ(const cVocabularyWord* word) {
    if (!word) return "";
    if (word->z == Z_NEGATED) return "negated";
    if (word->z == Z_NEGATED_FREE) return "negated (free-standing lights)";
    return "";
}
