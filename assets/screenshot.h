// Screenshots: the picture on screen saved as "screen<n>.png" in the output
// folder (the user's data folder, else the shipped one) under the first free
// number, or as a file the user names.
#pragma once

struct cScene;

// Saves the front buffer over the current viewport's size. Answers the
// number used, or 0 when the file could not be written (logged). The path
// written is logged at info level.
int SaveScreenshot(cScene* scene);
// The same picture as the PNG file path (replaced when it exists; a link
// there is replaced, not written through), or as SaveScreenshot saves it
// when path is null. Answers 1, or 0 (logged).
int SaveScreenshotAs(cScene* scene, const char* path);

// First n from 1 for which no entry of the folder, of any kind, is called
// "screen<n>.png" (names match without regard to case): a link or a file
// that cannot be read is never replaced. 0 if every number is taken.
int FindFreeScreenshotNumber(const char* folder);
// Bytes per row of a 24-bit image w pixels wide, padded to four bytes.
int ScreenshotRowPitch(int width);
