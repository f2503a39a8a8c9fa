// The image library's stream callbacks over a stdio FILE*, shared by the
// image reader and writer so that a file found once (without regard to
// case) is the one the library reads or writes.
#pragma once

#include <FreeImage.h>

FreeImageIO MakeFileImageIO();
