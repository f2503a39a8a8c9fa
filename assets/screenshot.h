// Screenshots: the picture on screen saved as "screen<n>.png" in the data
// folder under the first free number.
#pragma once

struct cScene;

// Saves the front buffer over the current viewport's size. Answers the
// number used, or 0 when the file could not be written.
int SaveScreenshot(cScene* scene);

// First n from 1 for which "screen<n>.png" cannot be opened in the folder
// (names match without regard to case); 0 if every number is taken.
int FindFreeScreenshotNumber(const char* folder);
// Bytes per row of a 24-bit image w pixels wide, padded to four bytes.
int ScreenshotRowPitch(int width);
