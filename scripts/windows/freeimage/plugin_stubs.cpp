// Empty plugins for the formats whose codec libraries are not built for Windows. They hold
// their place in the plugin list (FreeImage numbers formats in registration order) and
// have no validate, load or save: such files are reported as unknown or unreadable.
#include "FreeImage.h"
#include "Plugin.h"

#define VANDREL_STUB_PLUGIN(NAME, FORMAT, DESCRIPTION, EXTENSIONS)               \
  static const char* DLL_CALLCONV Format##NAME() { return FORMAT; }              \
  static const char* DLL_CALLCONV Description##NAME() { return DESCRIPTION; }    \
  static const char* DLL_CALLCONV Extension##NAME() { return EXTENSIONS; }       \
  void DLL_CALLCONV Init##NAME(Plugin* plugin, int) {                            \
    plugin->format_proc = Format##NAME;                                          \
    plugin->description_proc = Description##NAME;                                \
    plugin->extension_proc = Extension##NAME;                                    \
  }

VANDREL_STUB_PLUGIN(TIFF, "TIFF", "Tagged Image File Format (not built)", "tif,tiff")
VANDREL_STUB_PLUGIN(G3, "G3", "Raw fax format CCITT G.3 (not built)", "g3")
VANDREL_STUB_PLUGIN(EXR, "EXR", "ILM OpenEXR (not built)", "exr")
VANDREL_STUB_PLUGIN(J2K, "J2K", "JPEG-2000 codestream (not built)", "j2k,j2c")
VANDREL_STUB_PLUGIN(JP2, "JP2", "JPEG-2000 File Format (not built)", "jp2")
VANDREL_STUB_PLUGIN(RAW, "RAW", "RAW camera image (not built)", "3fr,arw,cr2,crw,dng,nef,orf,raf,rw2")
VANDREL_STUB_PLUGIN(WEBP, "WebP", "Google WebP image format (not built)", "webp")
VANDREL_STUB_PLUGIN(JXR, "JPEG-XR", "JPEG XR image format (not built)", "jxr,wdp,hdp")
